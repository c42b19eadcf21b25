/*
 * Checks PrintPlan, which turns per-document page counts and a print request into sheets of placed
 * pages, plus the page spans, field values, range warnings and picture lookup used around
 * printing. Sheet cases compare the whole plan: each Placement names a document, a page within it
 * and a slot on the sheet, and the plan also reports how many copies the printer itself makes. One
 * test prints to a PDF writer and counts the resulting pages.
 */
#include "PrintPlan.h"
#include "ProductionTestSupport.h"
#include "ReportPages.h"
#include "ReportPictures.h"

#include <QFile>

#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Counts = std::array<int, BuiltReport::DocumentCount>;
using P = PrintPlan::Placement;
constexpr auto T = BuiltReport::TitlePage;
constexpr auto S = BuiltReport::Systems;

struct SheetCase
{
    const char *name;
    Counts counts;
    // Request fields read as from, to, pages per sheet, copies and collation, as the case names
    // show.
    PrintPlan::Request request;
    QList<PrintPlan::Sheet> sheets;
    int printerCopies;
};

class SheetArithmetic : public ::testing::TestWithParam<SheetCase>
{
};

// Ranges are in whole-report pages: with a two-page cover, pages 3 and 4 are title pages 1 and 2.
// Reversing keeps each page in its forward slot, so page 5 of five sits alone in slot 0, and with
// four per sheet the short sheet of pages 5 and 6 comes first. Three per sheet counts as one, and
// collated copies start each copy on a new sheet.
TEST_P(SheetArithmetic, PagesLandInTheirSlots)
{
    const SheetCase &c = GetParam();
    const PrintPlan plan(c.counts, c.request);
    EXPECT_EQ(plan.sheets(), c.sheets) << c.name;
    EXPECT_EQ(plan.printerCopyCount(), c.printerCopies) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Print, SheetArithmetic, ::testing::Values(
    SheetCase{"range 3-4 with a two-page cover prints title pages 1 and 2", {2, 3, 0, 0, 0},
              {3, 4, 1, 1, PrintPlan::Collate}, {{P{T, 1, 0}}, {P{T, 2, 0}}}, 1},
    SheetCase{"five pages two per sheet forward", {0, 5, 0, 0, 0}, {1, 5, 2, 1, PrintPlan::Collate},
              {{P{T, 1, 0}, P{T, 2, 1}}, {P{T, 3, 0}, P{T, 4, 1}}, {P{T, 5, 0}}}, 1},
    SheetCase{"five pages two per sheet reversed keep their halves", {0, 5, 0, 0, 0},
              {1, 5, 2, 1, PrintPlan::ReverseCollate},
              {{P{T, 5, 0}}, {P{T, 4, 1}, P{T, 3, 0}}, {P{T, 2, 1}, P{T, 1, 0}}}, 1},
    SheetCase{"two copies collated: a new sheet between copies", {0, 2, 1, 0, 0},
              {1, 3, 2, 2, PrintPlan::Collate},
              {{P{T, 1, 0}, P{T, 2, 1}}, {P{S, 1, 0}}, {P{T, 1, 0}, P{T, 2, 1}}, {P{S, 1, 0}}}, 1},
    SheetCase{"two copies not collated: one pass, the printer copies", {0, 2, 0, 0, 0},
              {1, 2, 1, 2, PrintPlan::NoCollate}, {{P{T, 1, 0}}, {P{T, 2, 0}}}, 2},
    SheetCase{"reverse across documents", {0, 2, 1, 0, 0}, {1, 3, 1, 1, PrintPlan::ReverseCollate},
              {{P{S, 1, 0}}, {P{T, 2, 0}}, {P{T, 1, 0}}}, 1},
    SheetCase{"four per sheet reversed", {0, 6, 0, 0, 0}, {1, 6, 4, 1, PrintPlan::ReverseCollate},
              {{P{T, 6, 1}, P{T, 5, 0}}, {P{T, 4, 3}, P{T, 3, 2}, P{T, 2, 1}, P{T, 1, 0}}}, 1},
    SheetCase{"three per sheet counts as one", {0, 2, 0, 0, 0}, {1, 2, 3, 1, PrintPlan::Collate},
              {{P{T, 1, 0}}, {P{T, 2, 0}}}, 1},
    SheetCase{"a range outside every document prints nothing", {0, 2, 0, 0, 0},
              {3, 4, 1, 1, PrintPlan::Collate}, {}, 1}));
// clang-format on

TEST(PrintPlan, SlotsOfFourAreQuartersInReadingOrder)
{
    // On a 200 by 400 sheet each slot is a 100 by 200 quarter, numbered left to right then top to
    // bottom; four per sheet stays portrait, two per sheet turns landscape.
    const PrintPlan plan(Counts {0, 4, 0, 0, 0}, {1, 4, 4, 1, PrintPlan::Collate});
    const QRectF sheet(0, 0, 200, 400);
    EXPECT_EQ(plan.slotRect(0, sheet), QRectF(0, 0, 100, 200));
    EXPECT_EQ(plan.slotRect(1, sheet), QRectF(100, 0, 100, 200));
    EXPECT_EQ(plan.slotRect(3, sheet), QRectF(100, 200, 100, 200));
    EXPECT_FALSE(plan.isLandscape());
    EXPECT_TRUE(PrintPlan(Counts {0, 4, 0, 0, 0}, {1, 4, 2, 1, PrintPlan::Collate}).isLandscape());
}

TEST(PrintPlan, SpansGiveDocumentPageNumbers)
{
    // Over pages 2-7, page 1 is the cover and skipped, pages 2-3 are title 1-2, 4-6 systems 1-3,
    // the empty summary gives no span and page 7 is WDI page 1.
    const QList<ReportPages::Span> spans = ReportPages::spans(Counts {1, 2, 3, 0, 2}, 2, 7);
    const QList<ReportPages::Span> expected = {
        {BuiltReport::TitlePage, 1, 2}, {BuiltReport::Systems, 1, 3}, {BuiltReport::Wdi, 1, 1}};
    EXPECT_EQ(spans, expected);
}

TEST(PrintPlan, PrintsOneDevicePagePerSheet)
{
    auto test = testReport(Counts {1, 2, 0, 0, 0});
    const ReportPages pages(test->report);
    ASSERT_EQ(pages.totalPages(), 3);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("sheets.pdf"));
    {
        // The writer lives in its own scope so it is destroyed before the file's pages are
        // counted.
        QPdfWriter device(name);
        // Two per sheet puts cover 1 and title 1 on one sheet and title 2 on the next; collation
        // repeats both sheets for the second copy.
        const PrintPlan plan(Counts {1, 2, 0, 0, 0}, {1, 3, 2, 2, PrintPlan::Collate});
        ASSERT_TRUE(plan.print(pages, &device));
    }
    EXPECT_EQ(pdfPageCount(name), 4); // two sheets per copy, two copies
}

TEST(PageRangeRules, Warnings)
{
    // From must lie in 1..total and to in from..total; an empty string means no problem.
    EXPECT_EQ(PageRangeRules::fromProblem(0, 12), QStringLiteral("\"Pages From\" must be between 1 and 12"));
    EXPECT_TRUE(PageRangeRules::fromProblem(12, 12).isEmpty());
    EXPECT_EQ(PageRangeRules::toProblem(4, 3, 12), QStringLiteral("\"Pages To\" must be between 4 and 12"));
    EXPECT_EQ(PageRangeRules::toProblem(4, 13, 12), QStringLiteral("\"Pages To\" must be between 4 and 12"));
    EXPECT_TRUE(PageRangeRules::toProblem(4, 4, 12).isEmpty());
}

struct FieldCase
{
    bool coverCounted, wdiCounted;
    int numPages, wdiPages;
};

class ReportFields : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(ReportFields, NumPagesAndWdiPages)
{
    // Cover 2, title 1, systems 3, summary 1, WDI 2: total 9.
    auto test = testReport(Counts {2, 1, 3, 1, 2});
    // numPages leaves out the two cover and two WDI pages unless they are counted, so 9-2-2 gives
    // 5; wdiPages is 2 while WDI pages are not counted and otherwise equals numPages.
    test->report.coverPageCounted = GetParam().coverCounted;
    test->report.wdiPagesCounted = GetParam().wdiCounted;
    const ReportPages pages(test->report);
    ASSERT_EQ(pages.totalPages(), 9);
    EXPECT_EQ(pages.fieldValues().numPages, GetParam().numPages);
    EXPECT_EQ(pages.fieldValues().wdiPages, GetParam().wdiPages);
}

INSTANTIATE_TEST_SUITE_P(Print, ReportFields,
                         ::testing::Values(FieldCase {false, false, 5, 2}, FieldCase {true, false, 7, 2},
                                           FieldCase {false, true, 7, 7}, FieldCase {true, true, 9, 9}));

TEST(ReportPictures, SketchesAndMissingFiles)
{
    QTemporaryDir dir;
    // Creates an empty file and returns its path.
    auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    const QString photo = touch(QStringLiteral("a.jpg"));
    const QString sketchJpeg = touch(QStringLiteral("plan.jpg"));
    const QString sketchWmf = touch(QStringLiteral("old.wmf"));
    const QString broken = QStringLiteral("/install/BrokenLink.bmp");
    // Replaces the %irPath% token with the temporary folder, leaving the backslash separator that
    // the lookup must accept.
    const ReportPictures::Expander expand = [&](const QString &stored) {
        return QString(stored).replace(QStringLiteral("%irPath%"), dir.path());
    };
    EXPECT_EQ(ReportPictures::resolvedFile(QStringLiteral("%irPath%\\a.jpg"), expand, broken), photo);
    // A stored .AX3 sketch name resolves to the JPEG of the same base name and .ax9 to the WMF,
    // while .ax1 and a missing file both give the broken-link picture even though plan.jpg exists.
    EXPECT_EQ(ReportPictures::resolvedFile(QStringLiteral("%irPath%\\plan.AX3"), expand, broken), sketchJpeg);
    EXPECT_EQ(ReportPictures::resolvedFile(QStringLiteral("%irPath%\\old.ax9"), expand, broken), sketchWmf);
    EXPECT_EQ(ReportPictures::resolvedFile(QStringLiteral("%irPath%\\gone.jpg"), expand, broken), broken);
    EXPECT_EQ(ReportPictures::resolvedFile(QStringLiteral("%irPath%\\plan.ax1"), expand, broken), broken);
}

} // namespace
