/*
 * Helpers for the rich-text tests that strip glyphs each program writes differently, read file
 * bytes, resolve fixture paths from the test target's folder defines, and fill a document from RTF
 * text.
 */
#include "RtfTestSupport.h"

#include "RichDocument.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <QFile>
#include <QRegularExpression>

namespace RtfTestSupport {

QString comparableText(const QString &text)
{
    QString out = text;
    // Static so the pattern compiles once; the class covers whitespace, bullets, check-box glyphs
    // and a symbol-font range.
    static const QRegularExpression ignored(
        QStringLiteral("[\\x{FEFF}\\x{F000}-\\x{F0FF}\\x{2610}-\\x{2612}\\x{00A8}\\x{00FE}\\x{00FD}"
                       "\\x{2022}\\x{25E6}\\x{25AA}\\x{25A0}\\x{25CF}\\s]"),
        QRegularExpression::UseUnicodePropertiesOption);
    out.remove(ignored);
    return out;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString dataFile(const QString &relative)
{
    return QStringLiteral(CPI_TEST_DATA "/") + relative;
}

QString sharedFile(const QString &relative)
{
    const QString found = TestSupport::sharedFixture(relative);
    if (!found.isEmpty())
        return found;
    // Used only when TestSupport finds nothing; empty if this path is absent too.
    const QString path = QStringLiteral(CPI_SHARED_FIXTURES "/") + relative;
    return QFileInfo::exists(path) ? path : QString();
}

void load(RichDocument &document, const char *rtf)
{
    // The problem list loadRtf returns is discarded.
    document.loadRtf(QByteArray(rtf));
}

} // namespace RtfTestSupport
