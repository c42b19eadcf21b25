/*
 * Reads and writes the journal of a staged restore and renames the staged files over the live
 * ones. write() builds the whole text first and hands it to QSaveFile, so a journal is either
 * complete or absent. read() accepts only text with the header line and an "end" line; it drops
 * any journal whose subfolder or file paths could leave the staging folder or the root.
 * rollForward() can be called again after a partial run, since it skips every staged file that is
 * already gone.
 */
#include "RestoreJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <filesystem>

namespace {

// The first line; read() rejects any file that does not start with exactly this.
const QString Header = QStringLiteral("CorvaneRestore journal 1");

} // namespace

QString RestoreJournal::stagingFolder(const Folders &folders)
{
    return folders.workDir() + QLatin1String("CorvaneRestore/");
}

QString RestoreJournal::journalFile(const QString &stagingFolder)
{
    return QDir(stagingFolder).filePath(QStringLiteral("journal"));
}

bool RestoreJournal::write(const QString &stagingFolder, QString *error) const
{
    QString text = Header + QLatin1Char('\n');
    text += QLatin1String("root ") + root + QLatin1Char('\n');
    text += QLatin1String("staged ") + stagedSubfolder + QLatin1Char('\n');
    text += QLatin1String("space ") + space + QLatin1Char('\n');
    text += QLatin1String("groups ") + groups.code() + QLatin1Char('\n');
    text += QLatin1String("recovery ") + (recoveryCopyMade ? QLatin1Char('1') : QLatin1Char('0'))
        + QLatin1Char('\n');
    for (const QString &f : files)
        text += QLatin1String("file ") + f + QLatin1Char('\n');
    text += QLatin1String("end\n");
    // QSaveFile writes a temporary file, flushes it to the disk and renames
    // it over the journal.
    QDir().mkpath(stagingFolder);
    QSaveFile out(journalFile(stagingFolder));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        if (error)
            *error = QStringLiteral("The restore journal could not be written: ") + out.errorString();
        return false;
    }
    return true;
}

std::optional<RestoreJournal> RestoreJournal::read(const QString &stagingFolder)
{
    QFile in(journalFile(stagingFolder));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    // value(0) yields an empty string for an empty file, so that case is rejected here too.
    if (lines.value(0) != Header)
        return std::nullopt;
    RestoreJournal j;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size() && !ended; ++i) {
        const QString &line = lines[i];
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString key = blank < 0 ? line : line.left(blank);
        // Only the first space separates key and value, so a path containing spaces is kept whole.
        // Unknown keys are passed over, and lines after "end" are never read.
        const QString value = blank < 0 ? QString() : line.mid(blank + 1);
        if (key == QLatin1String("root"))
            j.root = value;
        else if (key == QLatin1String("staged"))
            j.stagedSubfolder = value;
        else if (key == QLatin1String("space"))
            j.space = value;
        else if (key == QLatin1String("groups"))
            j.groups = ArchiveGroups::fromCode(value);
        else if (key == QLatin1String("recovery"))
            j.recoveryCopyMade = value == QLatin1String("1");
        else if (key == QLatin1String("file"))
            j.files.append(value);
        else if (key == QLatin1String("end"))
            ended = true;
    }
    // A journal names a root and a staged subfolder; its files stay below
    // them (a crafted one with ".." steps is not followed).
    if (!ended || j.root.isEmpty() || j.stagedSubfolder.isEmpty() || j.stagedSubfolder.contains(u'/')
        || j.stagedSubfolder.contains(u'\\') || j.stagedSubfolder.startsWith(u'.'))
        return std::nullopt;
    // Each file path must be relative and use "/" only, with no drive colon and no ".." step. For
    // example "DB/a.dbf" passes, while "../a.dbf" or "DB\a.dbf" drop the whole journal.
    for (const QString &f : std::as_const(j.files)) {
        if (f.isEmpty() || f.startsWith(u'/') || f.contains(u'\\') || f.contains(u':')
            || f.split(u'/').contains(QStringLiteral("..")))
            return std::nullopt;
    }
    return j;
}

int RestoreJournal::rollForward(const QString &stagingFolder, QString *error) const
{
    // With stagedSubfolder "s" the source of "DB/a.dbf" is stagingFolder/s/DB/a.dbf. Its target is
    // root + "DB/a.dbf", since root ends with "/".
    const QString staged = QDir(stagingFolder).filePath(stagedSubfolder) + QLatin1Char('/');
    int count = 0;
    for (const QString &f : files) {
        const QString from = staged + f;
        // A staged file that is gone was renamed by an earlier run, so it is neither renamed again
        // nor counted.
        if (!QFileInfo::exists(from))
            continue;
        const QString to = root + f;
        QDir().mkpath(QFileInfo(to).absolutePath());
        std::error_code e;
        // std::filesystem::rename replaces an existing live file in one step.
        std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), e);
        if (e) {
            if (error)
                *error =
                    QDir::toNativeSeparators(to) + QLatin1String(": ") + QString::fromLocal8Bit(e.message());
            // Files renamed before the failure stay renamed; a later call continues with the files
            // still staged.
            return -1;
        }
        ++count;
    }
    return count;
}

void RestoreJournal::removeStaging(const QString &stagingFolder)
{
    QDir(stagingFolder).removeRecursively();
}
