// Report assembly on the installed templates of every layout: a filled
// sample report built into its five documents, page numbers across them,
// and the PDF a user gets.

#include "ReportAssembly.h"
#include "AppSettings.h"
#include "PdfCreation.h"
#include "PreparedFolders.h"
#include "ReportPages.h"
#include "ReportProduction.h"
#include "SampleReport.h"
#include "ScriptedResponder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace ReportCatalogue;

namespace {

// The sample report of a layout, open in a program run on a fresh profile
// with the installed templates.
class SampleReportTest : public ::testing::Test
{
protected:
    void open(const LayoutReport &report)
    {
        ASSERT_TRUE(m_dir.isValid());
        m_run = std::make_unique<ProgramRun>(profileWithTemplates(m_dir));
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

    void setPreferences(const std::function<void(PreferenceSettings &)> &change)
    {
        PreferenceSettings p = m_run->settings()->preferences();
        change(p);
        m_run->settings()->setPreferences(p);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProgramRun> m_run;
};

class ReportAssemblyTest : public SampleReportTest, public ::testing::WithParamInterface<LayoutReport>
{
protected:
    void SetUp() override { open(GetParam()); }
};

// The standard layout's sample report, for the rules that do not depend on
// the layout.
class AssemblyRules : public SampleReportTest
{
protected:
    void SetUp() override { open(layoutReports().constFirst()); }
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
    const bool trec = isTexasLayout(layout);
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
    // CPI_KEEP_REPORTS=DIR keeps the files for a look at the pages.
    if (const QString keep = qEnvironmentVariable("CPI_KEEP_REPORTS"); !keep.isEmpty())
        QFile::copy(pdf, QDir(keep).filePath(layoutCode(layout) + QStringLiteral(".pdf")));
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

// Only the summary: no title page and no systems; the summary is page 1.
TEST_F(AssemblyRules, OnlyTheSummary)
{
    auto a = assembly();
    ReportChoices choices;
    choices.standardSystems = false;
    choices.summary = true;
    ASSERT_TRUE(a->build(choices));
    EXPECT_EQ(a->pageCount(BuiltReport::TitlePage), 0);
    EXPECT_EQ(a->pageCount(BuiltReport::Systems), 0);
    ASSERT_EQ(a->pageCount(BuiltReport::Summary), 1);
    EXPECT_TRUE(
        a->pages()->layout(BuiltReport::Summary)->marginText(0).contains(QStringLiteral("Page 1 of 1")));
}

// Standard systems cleared, one optional system ticked: the title page and
// a systems document of that one section, numbered as the first.
TEST_F(AssemblyRules, OneOptionalSystem)
{
    auto a = assembly();
    ReportChoices choices;
    choices.standardSystems = false;
    choices.optionalSystems[1] = true;
    ASSERT_TRUE(a->build(choices));
    EXPECT_EQ(a->pageCount(BuiltReport::TitlePage), 1);
    const QString systems = pageTexts(*a->pages(), BuiltReport::Systems);
    EXPECT_TRUE(systems.contains(QStringLiteral("I. OPTIONAL SYSTEMS"), Qt::CaseInsensitive))
        << systems.toStdString();
    EXPECT_TRUE(systems.contains(QStringLiteral("A. Swimming Pools and Equipment")));
    EXPECT_FALSE(systems.contains(QStringLiteral("Foundations")));
    EXPECT_EQ(a->builtReport().includedSections[5], QList<int> {1});
}

// A category whose sections are all Not Present leaves no heading and no
// spacing of its own; with "SystemPerPage" each later category heading
// starts a page.
TEST_F(AssemblyRules, CategoriesLeftOutAndOnePerPage)
{
    {
        XbTable &work = m_run->session()->work();
        work.first();
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        for (const Section &section : sections(Layout::XX, ElectricalSystems))
            work.setText(section.flagField, sectionFlagsText(NotPresent));
        record.commit();
    }
    setPreferences([](PreferenceSettings &p) { p.systemPerPage = true; });
    auto a = assembly();
    ASSERT_TRUE(a->build(a->initialChoices()));
    const ReportPages &pages = *a->pages();
    const QString systems = pageTexts(pages, BuiltReport::Systems);
    EXPECT_FALSE(systems.contains(QStringLiteral("Electrical"), Qt::CaseInsensitive));
    EXPECT_TRUE(systems.contains(QStringLiteral("II. Heating"), Qt::CaseInsensitive)) << "numbered on";
    PageLayout *layout = pages.layout(BuiltReport::Systems);
    QStringList pageStarts;
    for (int page = 0; page < layout->pageCount(); ++page)
        pageStarts.append(layout->pageText(page).section(QLatin1Char('\n'), 0, 0).toUpper());
    for (const char *heading : {"II. HEATING", "III. PLUMBING", "IV. APPLIANCES", "V. OPTIONAL"})
        EXPECT_TRUE(
            std::any_of(pageStarts.cbegin(), pageStarts.cend(),
                        [heading](const QString &start) { return start.startsWith(QLatin1String(heading)); }))
            << heading << " does not start a page";
}

// The cover counted: template 1001, the title page is page 2 and the count
// includes the cover.  The WDI report, when built, numbers itself.
TEST_F(AssemblyRules, CoverPageCounted)
{
    setPreferences([](PreferenceSettings &p) { p.coverPageCounted = true; });
    auto a = assembly();
    ASSERT_TRUE(a->build(a->initialChoices()));
    const ReportPages &pages = *a->pages();
    const int total = pages.totalPages();
    EXPECT_TRUE(pages.layout(BuiltReport::TitlePage)
                    ->marginText(0)
                    .contains(QStringLiteral("Page 2 of %1").arg(total)));
    EXPECT_EQ(pages.fieldValues().numPages, total);
}

// Built documents are kept while nothing changes; a change of the items
// builds them again.
TEST_F(AssemblyRules, BuiltOnceUntilTheChoicesChange)
{
    auto a = assembly();
    ReportChoices choices = a->initialChoices();
    ASSERT_TRUE(a->build(choices));
    const ReportPages *first = a->pages();
    ASSERT_TRUE(a->build(choices));
    EXPECT_EQ(a->pages(), first);
    choices.coverPage = false;
    ASSERT_TRUE(a->build(choices));
    EXPECT_EQ(a->pageCount(BuiltReport::CoverPage), 0);
    a->invalidate();
    EXPECT_FALSE(a->isBuilt());
    EXPECT_EQ(a->pages(), nullptr);
    // Cancelled part-way, nothing stays built.
    EXPECT_FALSE(a->build(choices, [](int done, int) { return done < 3; }));
    EXPECT_FALSE(a->isBuilt());
    EXPECT_EQ(a->totalPages(), 0);
}

// The custom header and footer of the prepared comments library replace
// the templates' own; without them the templates' stay.
TEST_F(AssemblyRules, CustomHeaderAndFooter)
{
    const PreparedFolders::CustomFolderCodes codes = m_run->data.customFolderCodes();
    const auto addComment = [this](const QString &folder, const QString &text) {
        XbTable &t = m_run->data.DSet_PrepComments;
        const QString code = m_run->data.NextPreparedCommentCode();
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("FolderCode"), folder);
        t.setText(QStringLiteral("NodeIndex"), QStringLiteral("0000"));
        t.setText(QStringLiteral("Code"), code);
        t.setText(QStringLiteral("Desc"), QStringLiteral("Mine"));
        t.setMemo(t.field(QStringLiteral("Comment")), sampleComment(text));
        record.commit();
    };
    addComment(codes.titlePageHeader, QStringLiteral("Lee Home Inspections, Dallas"));
    addComment(codes.footer, QStringLiteral("Lee Home Inspections - <$RPTID>"));
    auto a = assembly();
    ASSERT_TRUE(a->build(a->initialChoices()));
    const ReportPages &pages = *a->pages();
    EXPECT_TRUE(pages.layout(BuiltReport::TitlePage)
                    ->marginText(0)
                    .contains(QStringLiteral("Lee Home Inspections, Dallas")));
    EXPECT_TRUE(pages.layout(BuiltReport::TitlePage)->marginText(0).contains(QStringLiteral("Page 1 of")))
        << "the first page keeps its footer";
    for (auto document : {BuiltReport::Systems, BuiltReport::Summary})
        EXPECT_TRUE(pages.layout(document)->marginText(0).contains(
            QStringLiteral("Lee Home Inspections - 1234 Elm St")))
            << pages.layout(document)->marginText(0).toStdString();

    setPreferences([](PreferenceSettings &p) { p.useCustomFooter = false; });
    auto b = assembly();
    ASSERT_TRUE(b->build(b->initialChoices()));
    EXPECT_FALSE(
        b->pages()->layout(BuiltReport::Systems)->marginText(0).contains(QStringLiteral("Lee Home")));
}

// A category folder gone from the templates is named in an error and left
// out; the rest of the report is built.
TEST_F(AssemblyRules, MissingCategoryFolder)
{
    {
        // The templates of this installation are copies: damage one.
        XbTable sections;
        sections.setFolder(m_run->workspace.folders().templatesDir());
        sections.setTableName(QStringLiteral("DB_ReportSections_XX.DBF"));
        sections.open();
        for (sections.first(); !sections.isEof(); sections.next()) {
            if (sections.text(QStringLiteral("Desc"))
                    .trimmed()
                    .contains(QLatin1String("Electrical"), Qt::CaseInsensitive)) {
                sections.deleteRecord();
                break;
            }
        }
    }
    ScriptedResponder answers;
    auto a = assembly();
    ASSERT_TRUE(a->build(a->initialChoices()));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().text,
              QStringLiteral(
                  "Cannot locate Electrical Systems template folder.  The DB_ReportSections database may "
                  "be obsolete, missing or corrupted."));
    const QString systems = pageTexts(*a->pages(), BuiltReport::Systems);
    EXPECT_FALSE(systems.contains(QStringLiteral("Service Entrance")));
    EXPECT_TRUE(systems.contains(QStringLiteral("Heating Equipment")));
}

// The WDI report from its working record: built when it has text, its
// tokens expanded, its pages counted apart from the report's unless asked.
TEST_F(AssemblyRules, WdiReportNumbersItself)
{
    {
        XbTable &wdi = m_run->data.DSet_WDIWork;
        wdi.first();
        ASSERT_FALSE(wdi.isEof());
        XbRecordEdit record(wdi, XbRecordEdit::CurrentRecord);
        wdi.setMemo(wdi.field(QStringLiteral("Report")),
                    sampleComment(QStringLiteral("Termite inspection by <$INSPNAME>.")));
        record.commit();
    }
    auto a = assembly();
    ReportChoices choices = a->initialChoices();
    ASSERT_TRUE(choices.wdi);
    ASSERT_TRUE(a->build(choices));
    const ReportPages &pages = *a->pages();
    EXPECT_EQ(pageTexts(pages, BuiltReport::Wdi).trimmed(), QStringLiteral("Termite inspection by Ann Lee."));
    const int wdiPages = pages.pageCount(BuiltReport::Wdi);
    EXPECT_EQ(pages.fieldValues().numPages,
              pages.totalPages() - pages.pageCount(BuiltReport::CoverPage) - wdiPages);
    EXPECT_EQ(pages.fieldValues().wdiPages, wdiPages);

    setPreferences([](PreferenceSettings &p) { p.wdiPagesCounted = true; });
    auto counted = assembly();
    ASSERT_TRUE(counted->build(choices));
    EXPECT_EQ(counted->pages()->fieldValues().numPages,
              counted->totalPages() - counted->pageCount(BuiltReport::CoverPage));
    EXPECT_EQ(counted->document(BuiltReport::Wdi)->pageSetup().pageNumberOffset,
              counted->totalPages() - counted->pageCount(BuiltReport::CoverPage)
                  - counted->pageCount(BuiltReport::Wdi));
}

// Sections kept whole: with "SplitSections" off every paragraph a comment
// brings is kept together and held to the next, so a section's text never
// starts at the foot of a page.
TEST_F(AssemblyRules, SectionsKeptTogether)
{
    const auto comment = [](const ReportAssembly &a) {
        for (QTextBlock b = a.document(BuiltReport::Systems)->body()->begin(); b.isValid(); b = b.next()) {
            if (b.text() == QLatin1String("Comment on Grading & Drainage."))
                return b;
        }
        return QTextBlock();
    };
    auto split = assembly();
    ASSERT_TRUE(split->build(split->initialChoices()));
    ASSERT_TRUE(comment(*split).isValid());
    EXPECT_FALSE(RichText::keepLinesTogether(comment(*split).blockFormat()));

    setPreferences([](PreferenceSettings &p) { p.splitSections = false; });
    auto kept = assembly();
    ASSERT_TRUE(kept->build(kept->initialChoices()));
    const QTextBlock block = comment(*kept);
    ASSERT_TRUE(block.isValid());
    EXPECT_TRUE(RichText::keepLinesTogether(block.blockFormat()));
    EXPECT_TRUE(RichText::keepWithNext(block.blockFormat()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReportAssemblyTest, ::testing::ValuesIn(layoutReports()),
                         [](const ::testing::TestParamInfo<LayoutReport> &param) {
                             return ReportCatalogue::layoutCode(param.param.layout).toStdString();
                         });
