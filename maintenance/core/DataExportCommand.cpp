/*
 * Runs the data export from the command line. It refuses while another instance holds the
 * single-instance claim, then checks the target folder. Next it resolves the data folders and the
 * remembered item ticks from the stored settings. It then writes the file through DataExport,
 * reporting any failure as text on errors with result 1.
 */
#include "DataExportCommand.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "DataExport.h"
#include "PackAndRepairCommand.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TMData.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace DataExportCommand {

namespace {

int fail(QTextStream &errors, const QString &text)
{
    errors << text << Qt::endl;
    return 1;
}

} // namespace

int execute(const QString &fileName, QTextStream &errors)
{
    SingleInstance instance(QStringLiteral("CorvanePI3"));
    if (instance.claim() == SingleInstance::OtherInstanceRaised)
        return fail(errors,
                    QStringLiteral("CorvanePI3 is running; close it before exporting data from the "
                                   "command line."));
    const QFileInfo target(fileName);
    // For example, "C:/exports/" has an empty file-name part and is refused, as are a name of only
    // blanks and a name in a missing folder.
    if (fileName.trimmed().isEmpty() || target.fileName().isEmpty() || !target.absoluteDir().exists())
        return fail(errors,
                    QStringLiteral("The folder of the export file does not exist: ")
                        + QDir::toNativeSeparators(target.absolutePath()));

    SettingsStore store;
    SecretStore secrets;
    const Folders::Sources sources = Folders::systemSources(AppSettings::appDataOverride(store));
    Folders folders;
    QString error;
    if (!PackAndRepairCommand::resolveFolders(sources, &folders, &error))
        return fail(errors, error);
    AppSettings settings(&store, &secrets, AppSettings::Environment());
    const QList<bool> ticked = DataExport::ticksFromBytes(settings.lastDataExportItems(QByteArray()));
    // An empty or never-stored setting decodes to 63 unticked items.
    if (!ticked.contains(true))
        return fail(errors,
                    QStringLiteral("No data items have been chosen for export yet; choose them once "
                                   "in Database Manager, Export."));
    try {
        TMData data;
        data.setFolders(folders);
        data.PointTablesAtInspector();
        DataExport exporter(data, ticked);
        // write() gets no progress callback, so it cannot be cancelled. Any result other than
        // Written is a failure that errorText() already describes.
        if (exporter.write(target.absoluteFilePath()) != DataExport::Written)
            return fail(errors, exporter.errorText());
    } catch (const CorvaneError &e) {
        return fail(errors, QStringLiteral("The database could not be read.\n") + e.fullMessage());
    }
    return 0;
}

} // namespace DataExportCommand
