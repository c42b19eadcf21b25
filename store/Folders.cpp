/*
 * Resolves the program's folders from a Sources snapshot and maps stored picture references to
 * local paths and image repositories. resolve() fixes the install, documents and data folders;
 * setInspectorDBCode() and setCurrentReportNumber() add the per-inspector and per-report state
 * that ImageRepositoryDir(), ExpandPathMacro() and CopyCommentImages() read. CopyCommentImages()
 * copies the pictures a document's image formats name between repositories and relinks those
 * formats.
 */
#include "Folders.h"

#include "RichDocument.h"
#include "RichTextFormat.h"
#include "ShellFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>

namespace {

const QString PreparedCommentsImages = QStringLiteral("PreparedComments_Images");

// Macros match case-sensitively, so "%IRPATH%" is left unexpanded.
bool startsWithMacro(const QString &path, QLatin1String macro)
{
    return path.startsWith(macro, Qt::CaseSensitive);
}

// Drops one trailing "/" so the backslash that follows a macro is not preceded by a second
// separator.
QString withoutTrailingSeparator(QString folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

// Converts to "/" separators and adds one trailing "/" when missing; an empty folder becomes "/".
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
    // Without a personal folder the documents folder is the install folder.
    f.m_documentsDir =
        IncludeTrailingBackslash(s.personalFolder.isEmpty() ? f.m_installDir : s.personalFolder);
    // The AppData setting is kept only when it names an existing folder; otherwise the data root
    // is the shell's data folder, or else the documents folder, plus the program's own subfolder.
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
    // A blank code clears the inspector folder, so inspectorDatabaseDir() is empty again.
    m_inspectorDatabaseDir = code.isEmpty() ? QString() : sharedDatabaseDir() + code + QLatin1Char('/');
}

QString Folders::imageRepositoryName(const QString &name)
{
    QString out = name.trimmed();
    if (out.isEmpty())
        return PreparedCommentsImages;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // Each forbidden character is replaced one for one, e.g. "A/B:1" gives "A_B_1"; nothing else
    // in the name changes.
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
    // An existing folder is returned as is; mkpath also creates missing parent folders.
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

namespace {

QString fileNameOnly(const QString &storedName)
{
    // Takes the text after whichever of "\" and "/" comes last; with neither, the index is -1 and
    // the whole name is kept.
    const qsizetype slash = std::max(storedName.lastIndexOf(u'\\'), storedName.lastIndexOf(u'/'));
    return storedName.mid(slash + 1);
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile first(a), second(b);
    // Sizes are compared first, then 64 KiB chunks; a file that cannot be opened counts as
    // different.
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly)
        || !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 16) != second.read(1 << 16))
            return false;
    }
    return true;
}

// The image objects of every part, with the range each fragment covers.
template<typename F>
void forEachPicture(RichDocument *document, F &&visit)
{
    // Visits every fragment whose char format is an image, part by part and in document order.
    for (int part = 0; part < RichDocument::PartCount; ++part) {
        QTextDocument *text = document->part(RichDocument::Part(part));
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().isImageFormat())
                    visit(text, fragment);
            }
        }
    }
}

} // namespace

QStringList Folders::linkedPictureNames(const RichDocument &document)
{
    QStringList names;
    // The const_cast only lets the shared walker run; this visitor reads formats and changes
    // nothing.
    forEachPicture(const_cast<RichDocument *>(&document),
                   [&](QTextDocument *, const QTextFragment &fragment) {
                       const QString name =
                           fileNameOnly(fragment.charFormat().stringProperty(RichText::PictureFileName));
                       // Duplicates are dropped case-insensitively, keeping the first spelling
                       // seen.
                       if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                           names.append(name);
                   });
    return names;
}

bool Folders::CopyCommentImages(const QString &sourceName, const QString &targetName, RichDocument *document,
                                QString *message) const
{
    const QString source = ImageRepositoryDir(sourceName);
    // A missing source repository, or no named picture present in it, means nothing to copy and
    // counts as success.
    if (!QFileInfo(source).isDir())
        return true;
    QStringList names = linkedPictureNames(*document);
    // Names that are not files in the source are dropped, so their image objects keep their old
    // links.
    names.removeIf([&](const QString &name) { return !QFileInfo(QDir(source).filePath(name)).isFile(); });
    if (names.isEmpty())
        return true;
    const QString target = EnsureImageRepository(targetName);
    if (target.isEmpty()) {
        if (message)
            *message = imageRepositoryMessage(ImageRepositoryDir(targetName));
        return false;
    }

    // Each picture's name in the target.
    bool complete = true;
    QHash<QString, QString> renamed; // lower-cased source name to target name
    for (const QString &name : std::as_const(names)) {
        const QString from = QDir(source).filePath(name);
        const QFileInfo info(name);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        QString chosen;
        // Tries the name, then base-2.suffix, base-3.suffix and so on: a free name receives a
        // copy, a taken one with the same bytes is reused, a taken different one moves to the
        // next. E.g. "a.jpg" taken by another picture and "a-2.jpg" free gives "a-2.jpg".
        for (int n = 1; chosen.isEmpty(); ++n) {
            const QString candidate =
                n == 1 ? name : info.completeBaseName() + QLatin1Char('-') + QString::number(n) + suffix;
            const QString to = QDir(target).filePath(candidate);
            if (!QFileInfo::exists(to)) {
                if (!QFile::copy(from, to)) {
                    complete = false;
                    if (message)
                        *message = QStringLiteral("The picture %1 could not be copied to %2.")
                                       .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(target));
                    // A failed copy leaves chosen empty, so this picture is not relinked; only the
                    // last failure's message is kept.
                    break;
                }
                chosen = candidate;
            } else if (sameBytes(from, to)) {
                chosen = candidate;
            }
        }
        if (!chosen.isEmpty())
            renamed.insert(name.toLower(), chosen);
    }

    // An empty target name is the prepared comments library.
    const QString prefix =
        targetName.trimmed().isEmpty() ? QStringLiteral("%pcPath%\\") : QStringLiteral("%irPath%\\");
    // Changes are collected and applied after the walk, so setCharFormat does not alter the
    // fragments still being iterated.
    QList<std::tuple<QTextDocument *, int, int, QTextImageFormat>> changes;
    forEachPicture(document, [&](QTextDocument *text, const QTextFragment &fragment) {
        QTextImageFormat format = fragment.charFormat().toImageFormat();
        const QString name = fileNameOnly(format.stringProperty(RichText::PictureFileName));
        const auto it = renamed.constFind(name.toLower());
        if (it == renamed.cend())
            return;
        const QString stored = prefix + it.value();
        format.setProperty(RichText::PictureFileName, stored);
        format.setName(RichTextPart::linkedPictureName(stored));
        changes.append({text, fragment.position(), fragment.length(), format});
    });
    for (const auto &[text, position, length, format] : std::as_const(changes)) {
        QTextCursor cursor(text);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    return complete;
}

QString Folders::ExpandPathMacro(const QString &path) const
{
    // ".\" is relative to the install folder.
    if (path.startsWith(QLatin1String(".\\")))
        return m_installDir + path.mid(2);
    static const QLatin1String irPath("%irPath%");
    static const QLatin1String pcPath("%pcPath%");
    static const QLatin1String dbPath("%dbPath%");
    // %irPath% uses the report's repository name (forbidden characters replaced), while %dbPath%
    // uses only the trimmed report number; e.g. "%pcPath%\a.jpg" becomes the inspector folder +
    // "PreparedComments_Images\a.jpg", the backslash kept.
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
    // Backslashes become "/" first, so cleanPath() can then remove doubled separators and "."
    // parts.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}
