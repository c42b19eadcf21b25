#include "Folders.h"

#include "ShellFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString PreparedCommentsImages = QStringLiteral("PreparedComments_Images");

bool startsWithMacro(const QString &path, QLatin1String macro)
{
    return path.startsWith(macro, Qt::CaseSensitive);
}

QString withoutTrailingSeparator(QString folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

QString Folders::IncludeTrailingBackslash(const QString &folder)
{
    QString out = QDir::fromNativeSeparators(folder);
    if (!out.endsWith(QLatin1Char('/')))
        out.append(QLatin1Char('/'));
    return out;
}

Folders Folders::resolve(const Sources &s)
{
    Folders f;
    f.m_installDir = IncludeTrailingBackslash(s.executableDir);
    if (!s.appDataSetting.isEmpty())
        f.m_dataRoot = IncludeTrailingBackslash(s.appDataSetting);
    f.m_documentsDir =
        IncludeTrailingBackslash(s.personalFolder.isEmpty() ? f.m_installDir : s.personalFolder);
    if (f.m_dataRoot.isEmpty() || !QFileInfo(f.m_dataRoot).isDir()) {
        const QString appData = s.shellAppData.isEmpty() ? f.m_documentsDir : s.shellAppData;
        f.m_dataRoot = IncludeTrailingBackslash(appData) + QLatin1String("CorvanePI/");
    }
    return f;
}

Folders::Sources Folders::systemSources(const QString &appDataSetting)
{
    Sources s;
    s.executableDir = QCoreApplication::applicationDirPath();
    s.appDataSetting = appDataSetting;
    s.personalFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    s.shellAppData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return s;
}

void Folders::setInspectorDBCode(const QString &dbCode)
{
    const QString code = dbCode.trimmed();
    m_inspectorDatabaseDir = code.isEmpty() ? QString() : sharedDatabaseDir() + code + QLatin1Char('/');
}

QString Folders::imageRepositoryName(const QString &name)
{
    QString out = name.trimmed();
    if (out.isEmpty())
        return PreparedCommentsImages;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar &ch : out) {
        if (forbidden.contains(ch))
            ch = QLatin1Char('_');
    }
    return out;
}

QString Folders::ImageRepositoryDir(const QString &name) const
{
    return m_inspectorDatabaseDir + imageRepositoryName(name) + QLatin1Char('/');
}

QString Folders::EnsureImageRepository(const QString &name) const
{
    const QString folder = ImageRepositoryDir(name);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QString();
    return folder;
}

QString Folders::imageRepositoryMessage(const QString &folder)
{
    return QStringLiteral("Could not create image database at:\n\n") + QDir::toNativeSeparators(folder);
}

void Folders::DeleteImageRepository(const QString &name) const
{
    ShellFiles::deleteFolder(ImageRepositoryDir(name));
}

QString Folders::ExpandPathMacro(const QString &path) const
{
    if (path.startsWith(QLatin1String(".\\")))
        return m_installDir + path.mid(2);
    static const QLatin1String irPath("%irPath%");
    static const QLatin1String pcPath("%pcPath%");
    static const QLatin1String dbPath("%dbPath%");
    if (startsWithMacro(path, irPath))
        return withoutTrailingSeparator(ImageRepositoryDir(m_currentReportNumber)) + path.mid(irPath.size());
    if (startsWithMacro(path, pcPath))
        return m_inspectorDatabaseDir + PreparedCommentsImages + path.mid(pcPath.size());
    if (startsWithMacro(path, dbPath))
        return m_inspectorDatabaseDir + m_currentReportNumber.trimmed() + path.mid(dbPath.size());
    return path;
}

QString Folders::localFilePath(const QString &storedPath) const
{
    QString path = ExpandPathMacro(storedPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}
