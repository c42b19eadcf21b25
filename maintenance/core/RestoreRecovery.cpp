/*
 * Settles a restore that the program's previous run left unfinished, when the program starts. With
 * no staging folder there is nothing to do. A missing or invalid journal means the live files were
 * never touched, so the staging folder is simply removed. Given a complete journal, the user is
 * first offered the recovery copy if one was made and still exists. Declining it, or having no
 * copy, finishes the interrupted restore through DatabaseRestore::rollForward(). The Outcome says
 * which path was taken.
 */
#include "RestoreRecovery.h"

#include "ArchiveJob.h"
#include "DatabaseRestore.h"
#include "MessageService.h"
#include "RestoreJournal.h"

#include <QFileInfo>

namespace RestoreRecovery {

QString interruptedReason()
{
    return QStringLiteral("The program ended before the restore had replaced all files");
}

Outcome resolveAtStart(const Folders &folders, QObject *window)
{
    const QString staging = RestoreJournal::stagingFolder(folders);
    if (!QFileInfo(staging).isDir())
        return NothingPending;
    const std::optional<RestoreJournal> journal = RestoreJournal::read(staging);
    // read() returns nothing for an incomplete, unreadable or rejected journal.
    if (!journal) {
        RestoreJournal::removeStaging(staging);
        return StagingRemoved;
    }
    const QString copy = DatabaseRestore::recoveryArchive(folders);
    ArchiveJob job(folders);
    if (journal->recoveryCopyMade && QFileInfo::exists(copy)) {
        const QString question = QStringLiteral("Error during restore: ") + interruptedReason()
            + QStringLiteral(".  Do you want to recover using the temporary saved copy? (recommended)");
        if (MessageService::show(window, MessageService::Error, question,
                                 MessageService::Yes | MessageService::No)
            == MessageService::Yes) {
            // The recovery copy is restored through ArchiveJob, whose count() gives the number of
            // files for the message.
            if (job.recover(copy) != DatabaseRestore::Restored) {
                MessageService::error(window,
                                      QStringLiteral("Error during recover: ") + job.errorText()
                                          + QStringLiteral(".  It is recommended that you run Microsoft "
                                                           "Windows Scandisk utility and then try to "
                                                           "restore the database from a backup."));
                return Failed;
            }
            MessageService::information(window,
                                        QStringLiteral("Recover completed.  Number of files recovered: ")
                                            + QString::number(job.count()));
            return Recovered;
        }
    }
    // Also reached when the user answers No to the recovery question.
    DatabaseRestore restore(folders);
    if (restore.rollForward() != DatabaseRestore::Restored) {
        MessageService::error(
            window, QStringLiteral("Error during restore: ") + restore.errorText() + QLatin1Char('.'));
        return Failed;
    }
    return Finished;
}

} // namespace RestoreRecovery
