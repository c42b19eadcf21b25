#pragma once

#include <QString>

/*
    Silent file operations on the user's files: no confirmation, no error
    shown, a failure simply leaves the file where it was.  A pattern is a
    folder followed by a wildcard file name, such as the data folder and
    "*.adu"; names match without regard to case, as on Windows.

    Deletes go to the trash (recycle bin) and are carried out only when the
    path contains "Database": the program deletes nothing outside its
    database folders, whatever a caller passes in.
*/
namespace ShellFiles {

void copyFiles(const QString &pattern, const QString &targetFolder);
void moveFiles(const QString &pattern, const QString &targetFolder);
// Moves a folder, if it exists, to `target` (created, with its parents);
// across file systems by copy and delete.
void moveFolder(const QString &folder, const QString &target);
void deleteFiles(const QString &pattern);
void deleteFolder(const QString &folder);

// Files matched by a pattern, in name order.
QStringList matchingFiles(const QString &pattern);

} // namespace ShellFiles
