/*
 * Finds the database folder of the inspector the program last worked as and runs the pack and
 * repair without windows, turning the result into an exit code. execute() first claims the
 * program's single instance, so the program cannot have the tables open, then resolves the
 * folders, then calls run(). run() installs a MessageService presenter that writes every message
 * to the log and answers for the user, so the job's damaged-field questions never wait for anyone.
 * The presenter is removed again once the job has ended.
 */
#include "PackAndRepairCommand.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "GlobalSettings.h"
#include "Inspectors.h"
#include "MessageService.h"
#include "PackAndRepairJob.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TMData.h"

#include <QFileInfo>
#include <QTextStream>

namespace PackAndRepairCommand {

bool resolveFolders(const Folders::Sources &sources, Folders *folders, QString *error)
{
    *folders = Folders::resolve(sources);
    // The stored current inspector code is read through the same settings objects the program
    // uses, so this command picks the inspector the program last worked as.
    SettingsStore store;
    SecretStore secrets;
    AppSettings settings(&store, &secrets, AppSettings::Environment());
    const QString code = settings.storedCurrentInspector();
    if (code.trimmed().isEmpty()) {
        *error = QStringLiteral("No inspector has been chosen yet; start CorvanePI3 once first.");
        return false;
    }
    CurrentInspector inspector;
    try {
        // The data module is only needed to read the inspector list and goes out of scope before
        // the folders are used, so its tables are closed again before the job opens them
        // exclusively.
        TMData data;
        data.setFolders(*folders);
        data.PointTablesAtInspector();
        Inspectors inspectors(&data);
        if (!inspectors.LoadCurrentInspector(code, &inspector)) {
            *error = QStringLiteral("The current inspector ") + code.trimmed()
                + QStringLiteral(" is not in the inspector list.");
            return false;
        }
    } catch (const CorvaneError &e) {
        *error = QStringLiteral("The inspector list could not be read.\n") + e.fullMessage();
        return false;
    }
    folders->setInspectorDBCode(inspector.dbCode);
    // An empty DBCode would leave inspectorDatabaseDir() without the inspector's own subfolder, so
    // it is refused as well as a folder that does not exist.
    if (inspector.dbCode.trimmed().isEmpty() || !QFileInfo(folders->inspectorDatabaseDir()).isDir()) {
        *error = QStringLiteral("The database folder of the current inspector was not found: ")
            + folders->inspectorDatabaseDir();
        return false;
    }
    return true;
}

int run(const Folders &folders, DamagedFields damaged, QTextStream &log, QTextStream &errors)
{
    MessageService::setPresenter([&log, damaged](QObject *, MessageService::Kind kind, const QString &text,
                                                 MessageService::Buttons buttons) {
        // Only a Confirmation offering Yes is answered Yes, and only when repair was asked for;
        // the job maps Yes to RepairField. Anything else gets the answer that closing the message
        // would give.
        const bool repair = kind == MessageService::Confirmation && damaged == RepairDamagedFields
            && buttons.testFlag(MessageService::Yes);
        log << text << Qt::endl;
        return repair ? MessageService::Yes : MessageService::closeAnswer(buttons);
    });
    GlobalSettings global(folders.dataRoot());
    PackAndRepairJob job(folders, &global);
    QObject::connect(&job, &PackAndRepairJob::logged, &job,
                     [&log](const QString &line) { log << line << Qt::endl; });
    // exec() waits in a local event loop, which is why a running QCoreApplication is needed.
    const PackAndRepair::Result result = job.exec();
    MessageService::setPresenter({});
    if (result == PackAndRepair::Failed) {
        errors << job.errorText() << Qt::endl;
        return 1;
    }
    // An aborted run gives exit code 1 with no line on `errors`.
    if (result != PackAndRepair::Completed)
        return 1;
    // No run of the program is open (the caller holds its claim), so the
    // abnormal end this repair answers is forgotten here.
    try {
        // Reached only after a completed run; the job itself has already cleared the
        // recommendation flag.
        global.setAbnormalEnd(false);
    } catch (const CorvaneError &e) {
        errors << e.fullMessage() << Qt::endl;
        return 1;
    }
    return 0;
}

int execute(DamagedFields damaged, QTextStream &log, QTextStream &errors)
{
    // The program's own claim: while it holds it, it has the tables open.
    SingleInstance instance(QStringLiteral("CorvanePI3"));
    if (instance.claim() == SingleInstance::OtherInstanceRaised) {
        errors << QStringLiteral("CorvanePI3 is running; close it before packing and repairing the database.")
               << Qt::endl;
        return 1;
    }
    SettingsStore store;
    const Folders::Sources sources = Folders::systemSources(AppSettings::appDataOverride(store));
    Folders folders;
    QString error;
    if (!resolveFolders(sources, &folders, &error)) {
        errors << error << Qt::endl;
        return 1;
    }
    return run(folders, damaged, log, errors);
}

} // namespace PackAndRepairCommand
