#pragma once

#include "Folders.h"

class QTextStream;

/*
    The pack and repair without windows, for a nightly job: the folders of
    the inspector the program last worked as, the run, its log and its end
    as an exit code.  Refused while the program runs for the same user (the
    tables must be opened exclusively, and the program would keep them
    open).  The log and the questions (with the answer given) go to `log`,
    a refusal or failure to `errors`.
*/
namespace PackAndRepairCommand {

enum DamagedFields {
    RepairDamagedFields, // a nightly job answers Yes
    KeepDamagedFields,
};

// The folders of this run with the stored current inspector's database
// folder; false with the reason when there is no usable inspector.
bool resolveFolders(const Folders::Sources &sources, Folders *folders, QString *error);

// Runs the job on resolved folders: 0 when it completed, 1 otherwise.  On
// completion both flags of the global settings are cleared.  Needs a
// running QCoreApplication.
int run(const Folders &folders, DamagedFields damaged, QTextStream &log, QTextStream &errors);

// The whole command: the claim of the program's single instance, the
// folders of this system, the run.
int execute(DamagedFields damaged, QTextStream &log, QTextStream &errors);

} // namespace PackAndRepairCommand
