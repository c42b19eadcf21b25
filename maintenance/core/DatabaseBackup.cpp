/*
 * Collects the files of the chosen archive groups and zips them into one archive. files() gathers
 * paths in a fixed order: report tables and images, prepared comments, .pck files, dictionaries,
 * then inspector tables. Each path is kept once by absolute path and paired with an entry name
 * relative to the data root. write() then adds the files to a ZipArchive, forwarding progress and
 * the cancel flag, and commits.
 */
#include "DatabaseBackup.h"

#include "CorvaneError.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {

// For example, base "DB_Agents" with {"dbf", "cdx"} gives DB_Agents.dbf and DB_Agents.cdx.
QStringList withExtensions(const QString &base, std::initializer_list<const char *> extensions)
{
    QStringList out;
    for (const char *e : extensions)
        out.append(base + QLatin1Char('.') + QLatin1String(e));
    return out;
}

// The file of that name in `folder`, whatever its letter case; empty when
// there is none.
QString findNoCase(const QString &folder, const QString &name)
{
    // name is appended to folder directly, so folder must end with a separator. The exact name is
    // tried first, and the directory is listed only when that fails. With several case variants,
    // the first in listing order wins.
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &p : present) {
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return folder + p;
    }
    return QString();
}

bool hasSuffix(const QString &name, const QStringList &suffixes)
{
    for (const QString &s : suffixes) {
        if (name.endsWith(s, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

const QStringList ImageSuffixes = {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                   QStringLiteral(".emf"), QStringLiteral(".wmf")};
const QStringList DictionarySuffixes = {QStringLiteral(".adu"), QStringLiteral(".adl")};

} // namespace

DatabaseBackup::DatabaseBackup(const Folders &folders)
    : m_folders(folders)
{ }

QStringList DatabaseBackup::reportTableFiles()
{
    QStringList out;
    // Four tables with memo files and three without give 18 names, each matched later without
    // regard to case.
    for (const char *t : {"DB_PIReports", "DB_WDIReports", "DB_Agents", "DB_Realtors"})
        out += withExtensions(QLatin1String(t), {"dbf", "cdx", "fpt"});
    for (const char *t : {"DB_InspectionServices", "DB_ServiceHistory", "DB_PullDowns2"})
        out += withExtensions(QLatin1String(t), {"dbf", "cdx"});
    return out;
}

QStringList DatabaseBackup::preparedCommentTableFiles()
{
    return withExtensions(QStringLiteral("DB_PreparedFolders"), {"dbf", "cdx"})
        + withExtensions(QStringLiteral("DB_PreparedComments"), {"dbf", "cdx", "fpt"});
}

QStringList DatabaseBackup::inspectorTableFiles()
{
    return withExtensions(QStringLiteral("DB_Inspectors"), {"dbf", "cdx"})
        + withExtensions(QStringLiteral("DB_Profiles"), {"dbf", "cdx"});
}

bool DatabaseBackup::isStoredAsIs(const QString &fileName)
{
    // write() adds these at compression level 0; every other file uses level 6.
    return fileName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

QString DatabaseBackup::entryNameOf(const QString &path) const
{
    // For example, root /d/root and /d/root/Insp/DB_Agents.dbf give Insp\DB_Agents.dbf; every
    // entry name uses backslashes.
    QString relative = QDir(m_folders.dataRoot()).relativeFilePath(path);
    relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return relative;
}

QList<DatabaseBackup::File> DatabaseBackup::files(const ArchiveGroups &groups) const
{
    QList<File> out;
    QSet<QString> seen;
    // A file reached by two groups is kept once, at the place it was first added, so group order
    // fixes archive order.
    const auto add = [&](const QString &path) {
        if (path.isEmpty())
            return;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (seen.contains(absolute))
            return;
        seen.insert(absolute);
        out.append({absolute, entryNameOf(absolute)});
    };
    const auto exactFiles = [&](const QString &folder, const QStringList &names) {
        if (folder.isEmpty())
            return;
        for (const QString &n : names)
            add(findNoCase(folder, n));
    };
    // One folder's files whose names pass `take`, in name order.
    const auto folderFiles = [&](const QString &folder, const std::function<bool(const QString &)> &take) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        const QFileInfoList list =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &f : list) {
            if (take(f.fileName()))
                add(f.absoluteFilePath());
        }
    };
    // The data root and every folder below, without links and without the
    // scratch folder.
    const QString scratch = QDir::cleanPath(QFileInfo(m_folders.workDir()).absoluteFilePath());
    const auto treeFiles = [&](const std::function<bool(const QString &)> &take) {
        QStringList found;
        // The walk is depth-first because each folder's subfolders go ahead of the folders still
        // waiting. With root holding A and B, and A holding C, the order is root, A, C, B. Files
        // within one folder come in name order.
        QStringList folders {QDir::cleanPath(m_folders.dataRoot())};
        while (!folders.isEmpty()) {
            const QString folder = folders.takeFirst();
            const QFileInfoList list = QDir(folder).entryInfoList(
                QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                QDir::Name);
            QStringList below;
            for (const QFileInfo &f : list) {
                if (f.isSymLink())
                    continue;
                if (f.isDir()) {
                    // The scratch folder is compared by cleaned absolute path, so it and
                    // everything under it are left out.
                    if (QDir::cleanPath(f.absoluteFilePath()) != scratch)
                        below.append(f.absoluteFilePath());
                } else if (take(f.fileName())) {
                    found.append(f.absoluteFilePath());
                }
            }
            folders = below + folders;
        }
        for (const QString &f : found)
            add(f);
    };
    const QString inspectorDir = m_folders.inspectorDatabaseDir();

    if (groups.reportDatabase) {
        exactFiles(inspectorDir, reportTableFiles());
        treeFiles([](const QString &name) { return hasSuffix(name, ImageSuffixes); });
    }
    if (groups.preparedComments) {
        exactFiles(inspectorDir, preparedCommentTableFiles());
        // The whole image repository folder, every file whatever its suffix, is taken only when
        // the report group is not chosen.
        if (!groups.reportDatabase && !inspectorDir.isEmpty())
            folderFiles(m_folders.ImageRepositoryDir(QString()), [](const QString &) { return true; });
    }
    // .pck files of the inspector folder go with either database group, and add() keeps them once
    // when both are chosen.
    if (groups.reportDatabase || groups.preparedComments)
        folderFiles(inspectorDir,
                    [](const QString &name) { return name.endsWith(u".pck", Qt::CaseInsensitive); });
    if (groups.customDictionary) {
        treeFiles([](const QString &name) {
            return name.compare(u"InspDct.txt", Qt::CaseInsensitive) == 0
                || hasSuffix(name, DictionarySuffixes);
        });
    }
    if (groups.inspectors)
        exactFiles(m_folders.sharedDatabaseDir(), inspectorTableFiles());
    return out;
}

int DatabaseBackup::write(const QString &archiveFile, const ArchiveGroups &groups) const
{
    const QList<File> list = files(groups);
    const QString archivePath = QFileInfo(archiveFile).absoluteFilePath();
    ZipArchive zip(archiveFile, ZipArchive::Create);
    if (m_progress)
        zip.setProgressHandler([this](double fraction) { m_progress(int(fraction * 100)); });
    zip.setCancelCheck(m_cancelled);
    int count = 0;
    for (const File &f : list) {
        // An archive written into the data root is not its own member.
        if (f.path == archivePath)
            continue;
        // count includes only files actually added, so a skipped archive path does not raise the
        // returned number.
        zip.addFile(f.path, f.entryName, isStoredAsIs(f.path) ? 0 : 6);
        zip.setMadeOnDos(f.entryName);
        ++count;
    }
    // The archive is finished only here, after every entry has been added.
    zip.commit();
    return count;
}
