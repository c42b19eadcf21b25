// Report assembly on the installed templates of every layout: a filled
// sample report built into its five documents, page numbers across them,
// and the PDF a user gets.

#include "ReportAssembly.h"
#include "AppSettings.h"
#include "PdfCreation.h"
#include "ReportPages.h"
#include "ReportProduction.h"
#include "SampleReport.h"
#include "ScriptedResponder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace ReportCatalogue;

namespace {

class ReportAssemblyTest : public ::testing::TestWithParam<LayoutReport>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_run = std::make_unique<ProgramRun>(profileWithTemplates(m_dir));
        const LayoutReport &report = GetParam();
        m_run->addReport(QStringLiteral("R-1"), report.flags, QLatin1String(report.state));
        m_run->open(QStringLiteral("R-1"));
        ASSERT_EQ(m_run->session()->openedLayout(), report.layout);
        fillSampleReport(*m_run, report.layout);
    }

    std::unique_ptr<ReportAssembly> assembly()
    {
        return std::make_unique<ReportAssembly>(ReportProduction::macroSources(m_run->workspace),
                                                m_run->workspace.folders());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProgramRun> m_run;
};

QString pageTexts(const ReportPages &pages, BuiltReport::Document document)
{
    QString text;
    PageLayout *layout = pages.layout(document);
    for (int page = 0; layout && page < layout->pageCount(); ++page)
        text += layout->pageText(page) + QLatin1Char('\n');
    return text;
}

} // namespace

// Where each text stands in the document's pages; -1 when missing.
QList<qsizetype> positions(const QString &text, const QStringList &parts)
{
    QList<qsizetype> at;
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype found = text.indexOf(part, from);
        at.append(found);
        if (found >= 0)
            from = found + part.size();
    }
    return at;
}

const char *const Numerals[] = {"I", "II", "III", "IV", "V", "VI"};

// The sample report of each layout: the title page, every category and
// section in order with its boxes and comment, the automatic summary, page
// X of Y on every numbered page, an outline entry for each heading, and the
// same in the PDF file.
TEST_P(ReportAssemblyTest, WholeReport)
{
    ScriptedResponder answers;
    const Layout layout = GetParam().layout;
    const bool trec = layout == Layout::TX || layout == Layout::TX7A1 || layout == Layout::TX72;
    auto a = assembly();
    const ReportChoices choices = a->initialChoices();
    EXPECT_EQ(choices.suppressNotPresent, !trec);
    EXPECT_TRUE(choices.coverPage && choices.summary && !choices.wdi);
    ASSERT_TRUE(a->build(choices));
    EXPECT_TRUE(answers.shown().empty());
    const ReportPages &pages = *a->pages();

    const QString title = pageTexts(pages, BuiltReport::TitlePage);
    for (const char *expected : {"PROPERTY INSPECTION REPORT", "John Smith", "1234 Elm St", "Ann Lee"})
        EXPECT_TRUE(title.contains(QLatin1String(expected))) << expected;

    // Headings and sections in order; the optional system flagged Not
    // Present is left out (its box starts cleared).
    QStringList expected;
    int sectionCount = 0;
    for (int c = 0; c < 6; ++c) {
        const QList<Section> list = sections(layout, FirstSystemCategory + c);
        expected.append(QLatin1String(Numerals[c]) + QStringLiteral(". "));
        for (int i = 0; i < list.size(); ++i) {
            if (c == 5 && i == list.size() - 1)
                continue;
            expected.append(list[i].text);
            expected.append(QStringLiteral("Comment on ") + list[i].text.mid(3) + QLatin1Char('.'));
            ++sectionCount;
        }
    }
    const QString systems = pageTexts(pages, BuiltReport::Systems);
    const QList<qsizetype> found = positions(systems, expected);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_GE(found[i], 0) << "missing or out of order: " << expected[i].toStdString();
    // Inspected on each section, and Deficient on each first one (in the
    // CAN layout, "Appears Functional" on the others).
    const qsizetype checked = systems.count(QChar(0x2611));
    EXPECT_EQ(checked, layout == Layout::CAN ? 2 * sectionCount - 6 : sectionCount + 6);
    EXPECT_FALSE(systems.contains(sections(layout, OptionalSystems).constLast().text.mid(3)));

    const QString summary = pageTexts(pages, BuiltReport::Summary);
    EXPECT_EQ(summary.count(QStringLiteral("Repair needed at")), 6);
    EXPECT_TRUE(
        pageTexts(pages, BuiltReport::CoverPage).contains(QStringLiteral("Prepared for John Smith.")));

    // Page X of Y: the cover is not counted; every other page is numbered
    // across the documents.
    const int total = pages.totalPages() - pages.pageCount(BuiltReport::CoverPage);
    EXPECT_EQ(pages.fieldValues().numPages, total);
    int number = 0;
    for (auto document : {BuiltReport::TitlePage, BuiltReport::Systems, BuiltReport::Summary}) {
        PageLayout *layoutOf = pages.layout(document);
        ASSERT_TRUE(layoutOf) << BuiltReport::caption(document).toStdString();
        for (int page = 0; page < layoutOf->pageCount(); ++page) {
            ++number;
            EXPECT_TRUE(
                layoutOf->marginText(page).contains(QStringLiteral("Page %1 of %2").arg(number).arg(total)))
                << BuiltReport::caption(document).toStdString() << " page " << page + 1 << ": "
                << layoutOf->marginText(page).toStdString();
        }
    }
    EXPECT_FALSE(pages.layout(BuiltReport::CoverPage)->marginText(0).contains(QStringLiteral("Page")));

    // Every outline entry finds its place.
    std::array<int, BuiltReport::DocumentCount> counts {};
    for (int d = 0; d < BuiltReport::DocumentCount; ++d)
        counts[size_t(d)] = pages.pageCount(BuiltReport::Document(d));
    const QList<PdfCreation::OutlineEntry> outline =
        PdfCreation::reportOutline(pages.report(), counts, 1, pages.totalPages());
    EXPECT_EQ(outline.size(), 1 + 1 + 6 + sectionCount + 1);
    for (const PdfCreation::OutlineEntry &entry : outline) {
        int page = -1;
        for (int d = 0; d < BuiltReport::DocumentCount && page < 0; ++d) {
            if (PageLayout *l = pages.layout(BuiltReport::Document(d)))
                page = l->bookmarkPage(entry.bookmark);
        }
        EXPECT_GE(page, 0) << "no bookmark " << entry.bookmark.toStdString() << " for "
                           << entry.caption.toStdString();
    }

    // The PDF file reads the same.
    const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    PdfCreationSettings settings;
    QString error;
    ASSERT_EQ(PdfCreation::writeReport(pages, 1, pages.totalPages(),
                                       PdfCreation::optionsFromSettings(settings), PdfCreation::WithOutlines,
                                       pdf, &error),
              PdfCreation::Written)
        << error.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Page %1 of %1").arg(total)));
    const QList<qsizetype> inPdf = positions(
        printed,
        {QStringLiteral("PROPERTY INSPECTION REPORT"), sections(layout, StructuralSystems).first().text,
         sections(layout, OptionalSystems).first().text, QStringLiteral("Repair needed at")});
    EXPECT_FALSE(inPdf.contains(-1)) << printed.left(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReportAssemblyTest, ::testing::ValuesIn(layoutReports()),
                         [](const ::testing::TestParamInfo<LayoutReport> &param) {
                             return ReportCatalogue::layoutCode(param.param.layout).toStdString();
                         });
