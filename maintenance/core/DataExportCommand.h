#pragma once

class QString;
class QTextStream;

/*
    "--export-data FILE.txt": the data export of the current inspector's
    database with the items last chosen in "Export Database Data", for a
    nightly job.  No window; an existing file is replaced (only when the
    whole export was written).  Refused while the program runs for the same
    user.  The remembered file name and items are left as they are.
*/
namespace DataExportCommand {

// 0 when the file was written, 1 with the reason on `errors`.  Needs a
// running QCoreApplication.
int execute(const QString &fileName, QTextStream &errors);

} // namespace DataExportCommand
