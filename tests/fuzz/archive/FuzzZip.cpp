// Feeds arbitrary bytes to the archive reader as a ZIP file: listing,
// reading, the central-directory check and extracting (one by one, and as
// the checked, staged run of a restore) must end in an archive or a
// CorvaneError, never a crash, a hang or a file outside the target folder.
#include "CorvaneError.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir work;
    const QString zipPath = work.filePath(QStringLiteral("input.zip"));
    {
        QFile f(zipPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString target = work.filePath(QStringLiteral("out"));
    QDir(target).removeRecursively();
    try {
        ZipArchive zip(zipPath, ZipArchive::ReadOnly);
        const auto entries = zip.entries();
        for (const ZipArchive::Entry &e : entries) {
            try {
                zip.readEntry(e.name, 1 << 20);
            } catch (const CorvaneError &) {
            }
            try {
                zip.extractEntry(e.name, target, ZipArchive::OverwriteExisting);
            } catch (const CorvaneError &) {
            }
        }
    } catch (const CorvaneError &) {
    }
    try {
        ZipArchive zip(zipPath, ZipArchive::ReadOnly);
        zip.checkForExtraction(target);
        QList<ZipArchive::Extraction> all;
        const QStringList names = zip.entryNames();
        for (const QString &name : names) {
            const QString path = ZipArchive::safeTargetPath(name, target);
            // The check refuses every unsafe name before anything is written.
            if (path.isEmpty())
                std::abort();
            if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('\\')))
                all.append({name, path});
        }
        zip.extractEntries(all);
    } catch (const CorvaneError &) {
    }
    // Nothing may have been written beside the target folder.
    QDirIterator it(work.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != zipPath && !path.startsWith(target + QLatin1Char('/')))
            std::abort();
    }
    return 0;
}
