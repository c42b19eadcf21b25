#pragma once

class QString;
class QTextStream;

/*
    "--backup ARCHIVE.zip" and "--restore ARCHIVE.zip" without a window, for
    users who script them, on the same core as the Backup Database and
    Restore Database windows:

    - backup: every group of the current inspector; on success
      "LastBackupFile" is the archive and "ClientsWithNewData" 0;
    - restore: every group the archive holds entries of (for the current
      inspector's database space), after a recovery copy of the same groups
      into "cpi3_recover.zip"; a restore interrupted while replacing files
      puts that copy back, as the window's recommended answer does.  On
      success "LastBackupFile" is the archive.

    0 on success; 1 with the message on `errors` otherwise.  Refused while
    the program runs for the same user, and while a restore a killed run
    left is waiting for the program's start.  Needs a running
    QCoreApplication.
*/
namespace ArchiveCommand {

int backup(const QString &archive, QTextStream &errors);
int restore(const QString &archive, QTextStream &errors);

} // namespace ArchiveCommand
