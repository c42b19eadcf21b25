/*
 * Decides whether to offer moving an old database out of the install folder, and performs that
 * move through ShellFiles. isOffered() checks both folders; relocate() creates the data root,
 * moves the Database folder and loose files into it, then deletes two groups of files from the
 * moved folder.
 */
#include "DatabaseRelocation.h"

#include "Folders.h"
#include "ShellFiles.h"

#include <QDir>
#include <QFileInfo>

namespace DatabaseRelocation {

bool isOffered(const Folders &folders)
{
    if (!QFileInfo(folders.installDir() + QLatin1String("Database")).isDir())
        return false;
    const QDir shared(folders.sharedDatabaseDir());
    // A missing shared folder, or one without subfolders (hidden ones counted), lets the offer
    // stand; plain files there do not block it.
    return !shared.exists() || shared.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
}

void relocate(const Folders &folders)
{
    const QString install = folders.installDir();
    const QString dataRoot = folders.dataRoot();
    // The data root is created first so the moves have a destination.
    QDir().mkpath(dataRoot);
    ShellFiles::moveFolder(install + QLatin1String("Database"), folders.sharedDatabaseDir());
    ShellFiles::moveFiles(install + QLatin1String("*.adu"), dataRoot);
    ShellFiles::moveFiles(install + QLatin1String("*.adl"), dataRoot);
    ShellFiles::moveFiles(install + QLatin1String("PDFExcludedFonts.txt"), dataRoot);
    // These deletions run in the shared folder after the move, so they act on the files the move
    // placed there.
    ShellFiles::deleteFiles(folders.sharedDatabaseDir() + QLatin1String("DB_Report*.*"));
    ShellFiles::deleteFiles(folders.sharedDatabaseDir() + QLatin1String("WDI_Blank*.*"));
}

} // namespace DatabaseRelocation
