/*
 * Runs a backup or a restore without a window. execute first refuses when another instance holds
 * the single-instance claim or a restore journal is waiting; it then resolves the folders, loads
 * the settings and drives one ArchiveJob. Backup writes every group and records the archive and a
 * zero client count. Restore finds out which groups the archive holds, saves those groups to the
 * recovery archive, restores them, puts the copy back after an interrupted restore and upgrades
 * the inspector table when that group came back. Messages go to the errors stream, and the return
 * value is 0 or 1.
 */
#include "ArchiveCommand.h"

#include "AppSettings.h"
#include "ArchiveJob.h"
#include "CorvaneError.h"
#include "DatabaseRestore.h"
#include "PackAndRepairCommand.h"
#include "RestoreJournal.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TMData.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace ArchiveCommand {

namespace {

enum Kind { BackupRun, RestoreRun };

// The groups whose entries the archive holds for this database space.
ArchiveGroups groupsInArchive(const QString &archive, const QString &dbCode)
{
    ArchiveGroups held;
    // The entry names are read once. A CorvaneError thrown while reading the archive propagates to
    // execute, which reports it.
    const QStringList names = ZipArchive(archive, ZipArchive::ReadOnly).entryNames();
    // Tests one group: true on the first entry name that matches any of that group's patterns.
    const auto holds = [&](const ArchiveGroups &group) {
        const QStringList patterns = DatabaseRestore::entryPatterns(dbCode, group);
        for (const QString &n : names) {
            for (const QString &p : patterns) {
                if (DatabaseRestore::matchesPattern(p, n))
                    return true;
            }
        }
        return false;
    };
    // Each group is probed with a single-group value. For example, an archive holding only
    // dictionary entries gives reportDatabase, preparedComments and inspectors false and
    // customDictionary true.
    held.reportDatabase = holds({true, false, false, false});
    held.preparedComments = holds({false, true, false, false});
    held.customDictionary = holds({false, false, true, false});
    held.inspectors = holds({false, false, false, true});
    return held;
}

int execute(Kind kind, const QString &archiveName, QTextStream &errors)
{
    SingleInstance instance(QStringLiteral("CorvanePI3"));
    // Only the OtherInstanceRaised answer refuses the run, and the claim is held until execute
    // returns.
    if (instance.claim() == SingleInstance::OtherInstanceRaised) {
        errors << (kind == BackupRun ? QStringLiteral("CorvanePI3 is running; close it before backing up the "
                                                      "database.")
                                     : QStringLiteral("CorvanePI3 is running; close it before restoring the "
                                                      "database."))
               << Qt::endl;
        return 1;
    }
    SettingsStore store;
    SecretStore secrets;
    const Folders::Sources sources = Folders::systemSources(AppSettings::appDataOverride(store));
    Folders folders;
    QString error;
    if (!PackAndRepairCommand::resolveFolders(sources, &folders, &error)) {
        errors << error << Qt::endl;
        return 1;
    }
    // A journal found in the staging folder stops backup and restore alike.
    if (RestoreJournal::read(RestoreJournal::stagingFolder(folders))) {
        errors << QStringLiteral("An earlier restore was not finished; start CorvanePI3 to finish it first.")
               << Qt::endl;
        return 1;
    }
    AppSettings::Environment environment;
    environment.documentsDir = folders.documentsDir();
    AppSettings settings(&store, &secrets, environment);
    settings.readNotes();
    // The job gets the absolute path, while the name as typed is what gets saved as
    // LastBackupFile.
    const QString archive = QFileInfo(archiveName).absoluteFilePath();
    ArchiveJob job(folders);

    if (kind == BackupRun) {
        // Backup always takes every group; a negative count is the error value.
        const int count = job.backup(archive, ArchiveGroups::all());
        if (count < 0) {
            errors << QStringLiteral("Error occurred during backup: ") << job.errorText() << Qt::endl;
            return 1;
        }
        settings.setLastBackupFile(archiveName);
        settings.setClientsWithNewData(0);
        store.sync();
        return 0;
    }

    // Only restore needs the archive to exist beforehand.
    if (!QFileInfo(archive).isFile()) {
        errors << QStringLiteral("Backup file specified does not exist.") << Qt::endl;
        return 1;
    }
    ArchiveGroups groups;
    try {
        // The database space code is the last folder name of the inspector database directory.
        groups = groupsInArchive(archive, QDir(folders.inspectorDatabaseDir()).dirName());
    } catch (const CorvaneError &e) {
        errors << QStringLiteral("Error during restore: ") << e.fullMessage() << Qt::endl;
        return 1;
    }
    const QString copy = DatabaseRestore::recoveryArchive(folders);
    // The recovery copy covers exactly the groups found in the archive; if no files are saved, the
    // restore still goes ahead, with no copy to fall back on.
    const int saved = job.backup(copy, groups);
    if (saved < 0) {
        errors << QStringLiteral("Error saving a temporary backup of your current data: ") << job.errorText()
               << QStringLiteral("  Nothing was restored.") << Qt::endl;
        return 1;
    }
    const DatabaseRestore::Result result =
        job.restore(archive, folders.dataRoot(), DatabaseRestore::OverwriteAlways, groups, saved > 0);
    switch (result) {
    case DatabaseRestore::Restored:
        break;
    case DatabaseRestore::Cancelled:
    case DatabaseRestore::NotChanged:
        errors << QStringLiteral("Error during restore: ") << job.errorText()
               << QStringLiteral(".  Your database was not changed.") << Qt::endl;
        return 1;
    case DatabaseRestore::MultiDiskArchive:
        errors << QStringLiteral(
            "Error during restore: the archive is one part of a multi-disk set; join its "
            "parts into one file first.  Your database was not changed.")
               << Qt::endl;
        return 1;
    case DatabaseRestore::Interrupted: {
        errors << QStringLiteral("Error during restore: ") << job.errorText() << QLatin1Char('.') << Qt::endl;
        // Recovery is tried without asking, and the exit code stays 1 even after a successful
        // recover.
        if (saved > 0 && job.recover(copy) == DatabaseRestore::Restored) {
            errors << QStringLiteral("Recover completed.  Number of files recovered: ") << job.count()
                   << Qt::endl;
        } else if (saved > 0) {
            errors << QStringLiteral("Error during recover: ") << job.errorText() << QLatin1Char('.')
                   << Qt::endl;
        } else {
            // With no copy to fall back on, abandon is called, just as the window does when no
            // copy was made.
            job.abandon();
        }
        return 1;
    }
    }
    // A local TMData upgrades the restored inspector table. A failure here returns 1 even though
    // the files are already restored, and LastBackupFile is then not saved.
    if (groups.inspectors) {
        try {
            TMData data;
            data.setFolders(folders);
            data.PointTablesAtInspector();
            data.UpgradeInspectorsTable();
            data.ConvertOldPulldowns();
            data.DSet_Temp.close();
            data.DSet_Inspectors.close();
        } catch (const CorvaneError &e) {
            errors << e.fullMessage() << Qt::endl;
            return 1;
        }
    }
    settings.setLastBackupFile(archiveName);
    store.sync();
    return 0;
}

} // namespace

int backup(const QString &archive, QTextStream &errors)
{
    return execute(BackupRun, archive, errors);
}

int restore(const QString &archive, QTextStream &errors)
{
    return execute(RestoreRun, archive, errors);
}

} // namespace ArchiveCommand
