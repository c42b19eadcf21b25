/*
 * Silent copy, move and trash operations on the user's files and folders, built on Qt's file
 * classes. matchingFiles() turns a folder-plus-wildcard pattern into full paths, and copyFiles(),
 * moveFiles() and deleteFiles() each work through that list. targetPath() builds every destination
 * from a folder and a name. Deletions must pass deletionAllowed() first and go to the trash rather
 * than being erased. moveFolder() falls back to copyTree() when a rename is refused.
 */
#include "ShellFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// True when the path contains the exact text "Database", case included; both deletion functions
// return untouched otherwise.
bool deletionAllowed(const QString &path)
{
    return path.contains(QLatin1String("Database"));
}

// Trailing slashes are dropped before the join, so "/data//" and "a.adu" give "/data/a.adu".
QString targetPath(const QString &folder, const QString &fileName)
{
    QString dir = folder;
    while (dir.endsWith(QLatin1Char('/')) && dir.size() > 1)
        dir.chop(1);
    return dir + QLatin1Char('/') + fileName;
}

// Copies a tree; false when any entry failed, so the source is kept.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QDir source(from);
    const auto entries =
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString dest = targetPath(to, entry.fileName());
        // A file already at the destination is left as it is and counts as arrived. A symbolic
        // link to a folder is not descended into; it is handed to QFile::copy like a file.
        if (entry.isDir() && !entry.isSymLink())
            ok = copyTree(entry.filePath(), dest) && ok;
        else
            ok = (QFile::exists(dest) || QFile::copy(entry.filePath(), dest)) && ok;
    }
    return ok;
}

} // namespace

namespace ShellFiles {

QStringList matchingFiles(const QString &pattern)
{
    const QFileInfo info(pattern);
    QString filter = info.fileName();
    // "*.*" becomes "*", so names without an extension match too, as they would on Windows.
    if (filter == QLatin1String("*.*"))
        filter = QStringLiteral("*");
    const QDir dir = info.dir();
    if (!dir.exists())
        return {};
    QStringList out;
    const auto names = dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names)
        out.append(dir.filePath(name));
    return out;
}

void copyFiles(const QString &pattern, const QString &targetFolder)
{
    const QStringList files = matchingFiles(pattern);
    for (const QString &file : files) {
        const QString dest = targetPath(targetFolder, QFileInfo(file).fileName());
        // QFile::copy does not overwrite, so any older file at the destination is removed first.
        QFile::remove(dest);
        QFile::copy(file, dest);
    }
}

void moveFiles(const QString &pattern, const QString &targetFolder)
{
    const QStringList files = matchingFiles(pattern);
    for (const QString &file : files) {
        const QString dest = targetPath(targetFolder, QFileInfo(file).fileName());
        // An existing destination is never replaced: that file stays at its source.
        if (QFile::exists(dest))
            continue;
        // A rename that fails, as across file systems, is tried as a copy, and the source goes
        // only when that copy succeeded.
        if (!QFile::rename(file, dest) && QFile::copy(file, dest))
            QFile::remove(file);
    }
}

void moveFolder(const QString &folder, const QString &target)
{
    const QFileInfo source(folder);
    if (!source.isDir())
        return;
    QString dest = target;
    while (dest.endsWith(QLatin1Char('/')) && dest.size() > 1)
        dest.chop(1);
    QDir().mkpath(QFileInfo(dest).absolutePath());
    if (QDir().rename(source.absoluteFilePath(), dest))
        return;
    // Another file system, or the target exists: copy, then remove the
    // source only if every file arrived.
    if (copyTree(source.absoluteFilePath(), dest))
        QDir(source.absoluteFilePath()).removeRecursively();
}

void deleteFiles(const QString &pattern)
{
    if (!deletionAllowed(pattern) || !QFileInfo(QFileInfo(pattern).path()).isDir())
        return;
    const QStringList files = matchingFiles(pattern);
    for (const QString &file : files)
        QFile::moveToTrash(file);
}

void deleteFolder(const QString &folder)
{
    if (!deletionAllowed(folder) || !QFileInfo(folder).isDir())
        return;
    QString path = folder;
    while (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    QFile::moveToTrash(path);
}

} // namespace ShellFiles
