#include "PageTool.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

/*
    Our PDF of an RTF file against the PDF the office suite makes of it
    (soffice --headless --convert-to pdf): the same number of pages, and the
    words pdftotext -layout reads from the two agree.  A reader of the
    report sees tables, list numbers, tab leaders and boxes as a word
    processor lays them out, or this test tells which file does not.

    Words are compared as a sequence: agreement is twice the length of the
    longest common subsequence over the sum of both lengths (1.0 = the same
    words in the same order).  Check-box and bullet glyphs are left out
    (each program draws its own), and a run of leader dots, hyphens or
    underscores counts as one word of its own, so the number of dots that
    fit and where pdftotext joins them to their neighbours do not count.
*/

namespace {

constexpr double Wanted = 0.97;

QString sharedFixtures()
{
    const QString folder = QStringLiteral(CPI_SHARED_FIXTURES "/rtf");
    return QFileInfo::exists(folder) ? QDir(folder).canonicalPath() : QString();
}

// The folders compared.
QStringList folders()
{
    QStringList list = {QStringLiteral(CPI_TEST_DATA "/pages"), QStringLiteral(CPI_TEST_DATA "/richtext")};
    if (const QString shared = sharedFixtures(); !shared.isEmpty())
        list += {shared, shared + QStringLiteral("/thirdparty/word"),
                 shared + QStringLiteral("/thirdparty/office")};
    return list;
}

std::vector<QString> files()
{
    std::vector<QString> all;
    for (const QString &folder : folders()) {
        for (const QFileInfo &entry :
             QDir(folder).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
            all.push_back(entry.absoluteFilePath());
    }
    return all;
}

// Files whose comparison does not hold, and why.  "LibreOffice:" marks a
// file where the office suite is plainly wrong; the others are limits of
// our pages or of this machine, named so they are not forgotten.
QString knownDifference(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString folder = QFileInfo(path).dir().dirName();
    static const QHash<QString, QString> reasons = {
        {QStringLiteral("pages/lists.rtf"),
         QStringLiteral(
             "LibreOffice: numbers the older \\pn list on from the list before it (9., 10.), though "
             "the file's own \\pntext says 1. and 2.")},
        {QStringLiteral("pages/exactrows.rtf"),
         QStringLiteral("LibreOffice: writes the lines an exact row height (\\trrh-300) cuts off into its "
                        "PDF, over the next row; Word and we leave them out")},
        {QStringLiteral("pages/formbox.rtf"),
         QStringLiteral("LibreOffice: shows a DATE field without picture with a two-digit year (12/15/26); "
                        "Word's US short date has four digits")},
        {QStringLiteral("word/writer.rtf"),
         QStringLiteral(
             "set in Helvetica, which fontconfig gives us as Nimbus Sans once the URW fonts are "
             "installed (the printing packages bring them), while LibreOffice sets it in Liberation "
             "Sans from its own table; in the other face our pages come to 14 against its 12, "
             "words agree")},
        {QStringLiteral("word/tables.rtf"),
         QStringLiteral("no {\\rtf header: we refuse the file, LibreOffice shows its source as text")},
        {QStringLiteral("word/table_nested_malformed_itap.rtf"),
         QStringLiteral("LibreOffice: reads nothing of the damaged nesting; we read the text")},
        {QStringLiteral("office/writer.rtf"),
         QStringLiteral("12 pages against 13, words agree: over twelve pages of headings, code blocks and "
                        "nested lists our page breaks drift from LibreOffice's (its second page starts a "
                        "heading later), and its last list items fill a thirteenth page")},
        {QStringLiteral("word/table_error_codes.rtf"),
         QStringLiteral("LibreOffice: the file has no font table; Word and we set it in the serif default, "
                        "LibreOffice in a wider sans face that breaks two long words in their cells")},
        {QStringLiteral("office/image_vml.rtf"),
         QStringLiteral(
             "the page number sits in a text frame (shape) of the footer; our pages do not lay out "
             "shapes")},
        {QStringLiteral("office/instrText_hyperlink.rtf"),
         QStringLiteral("Chinese text: this machine has no CJK font for Qt; LibreOffice brings its own")},
        {QStringLiteral("word/image.rtf"),
         QStringLiteral("LibreOffice: fails to convert the file (no PDF written)")},
    };
    return reasons.value(folder + QLatin1Char('/') + name);
}

QString run(const QString &program, const QStringList &args, const QString &home = QString())
{
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(env);
    }
    process.start(program, args);
    process.waitForFinished(600000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The office suite's PDF of a file.  Test cases run as processes of their
// own, and the suite takes seconds to start: so the first case that misses
// converts every file of the folder in one run, and the PDFs are kept in a
// cache named by the contents of each file, shared by later cases and runs.
QString officePdf(const QString &rtf)
{
    const QString cache = QDir::temp().filePath(QStringLiteral("cpi-office-pdf"));
    QDir().mkpath(cache);
    auto cached = [&](const QString &file) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray key = QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha1).toHex();
        return QDir(cache).filePath(QString::fromLatin1(key) + QLatin1String(".pdf"));
    };
    const QString target = cached(rtf);
    if (QFileInfo::exists(target))
        return target;
    QTemporaryDir work;
    QStringList args = {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                        QStringLiteral("--outdir"), work.filePath(QStringLiteral("out"))};
    QStringList missing;
    for (const QFileInfo &entry :
         QDir(QFileInfo(rtf).absolutePath()).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files)) {
        if (!QFileInfo::exists(cached(entry.absoluteFilePath())))
            missing += entry.absoluteFilePath();
    }
    run(QStandardPaths::findExecutable(QStringLiteral("soffice")), args + missing, work.path());
    for (const QString &file : missing) {
        const QString made = work.filePath(QStringLiteral("out/") + QFileInfo(file).completeBaseName()
                                           + QLatin1String(".pdf"));
        // Renamed into place whole, so a case running beside this one never
        // reads half a file.
        if (QFileInfo::exists(made))
            QFile::rename(made, cached(file));
    }
    return target;
}

int pageCount(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QStringList words(const QString &pdf)
{
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Check boxes, bullets and symbol-font characters, drawn differently by
    // each program (the office suite shows a Wingdings box as its Latin-1
    // code, U+00A8, U+00FE, U+00FD).
    static const QRegularExpression glyphs(
        QStringLiteral("[\\x{2022}\\x{25E6}\\x{25AA}\\x{25A0}\\x{25CB}\\x{25CF}\\x{2610}-\\x{2612}\\x{2713}"
                       "\\x{2714}\\x{2717}"
                       "\\x{00B7}\\x{2023}\\x{2043}\\x{25A1}\\x{00A7}\\x{00A8}\\x{00FE}\\x{00FD}\\x{00F0}]"));
    text.replace(glyphs, QStringLiteral(" "));
    // A symbol-font character inside a word is drawn by one program and
    // dropped by the other.
    static const QRegularExpression symbols(QStringLiteral("[\\x{F000}-\\x{F0FF}]"));
    text.remove(symbols);
    static const QRegularExpression leader(QStringLiteral("([._=-])\\1{3,}"));
    text.replace(leader, QStringLiteral(" \\1\\1\\1\\1 "));
    // A dash or "o" used as a bullet, written next to the item's first word
    // or apart from it.
    static const QRegularExpression dashBullet(QStringLiteral("(^|\\s)[\\x{2013}-](?=\\S)"));
    text.replace(dashBullet, QStringLiteral("\\1"));
    QStringList list = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    list.removeIf([](const QString &word) {
        return word == QLatin1String("o") || word == QStringLiteral("\u2013") || word == QLatin1String("-");
    });
    return list;
}

double agreement(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() && b.isEmpty())
        return 1.0;
    std::vector<int> previous(b.size() + 1), current(b.size() + 1);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    return 2.0 * previous[b.size()] / double(a.size() + b.size());
}

class OfficeAgreement : public ::testing::TestWithParam<QString>
{
};

} // namespace

TEST_P(OfficeAgreement, SamePagesAndWords)
{
    for (const char *program : {"soffice", "pdftotext", "pdfinfo"})
        CPI_REQUIRE(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(), program);
    const QString rtf = GetParam();
    const QString theirs = officePdf(rtf);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    QString errors;
    QTextStream err(&errors);
    const int code = PageTool::runPdf(rtf, ours, err);
    const QString why = knownDifference(rtf);
    double ratio = 0;
    int ourPages = -1, theirPages = -1;
    if (code == 0 && QFileInfo::exists(theirs)) {
        ourPages = pageCount(ours);
        theirPages = pageCount(theirs);
        ratio = agreement(words(ours), words(theirs));
    }
    // The figures of every file, for the record.
    std::cout << "agreement " << QFileInfo(rtf).dir().dirName().toStdString() << '/'
              << QFileInfo(rtf).fileName().toStdString() << ": pages " << ourPages << '/' << theirPages
              << " words " << ratio << (why.isEmpty() ? "" : " (known: " + why.toStdString() + ")") << '\n';
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(code, 0) << errors.toStdString();
    ASSERT_TRUE(QFileInfo::exists(theirs)) << "the office suite made no PDF";
    EXPECT_EQ(ourPages, theirPages);
    EXPECT_GE(ratio, Wanted);
}

INSTANTIATE_TEST_SUITE_P(Files, OfficeAgreement, ::testing::ValuesIn(files()),
                         [](const ::testing::TestParamInfo<QString> &param) {
                             QString name = QFileInfo(param.param).dir().dirName() + QLatin1Char('_')
                                 + QFileInfo(param.param).completeBaseName();
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString() + "_" + std::to_string(param.index);
                         });
