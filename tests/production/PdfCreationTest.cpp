// Checks the PDF export helpers as plain functions fed with PdfReportFacts and settings: default
// file names, password suggestions, the excluded-font list file, options, document information and
// the outline tree for a page range. Table-driven suites take one parameter struct per case and
// print the case name on failure. Three tests write real files into a temporary folder, and one of
// them opens its result with qpdf to follow each outline entry to its page. The macro is defined
// before any qpdf header is included so that those headers see it.
#define POINTERHOLDER_TRANSITION 4
#include "PdfCreation.h"
#include "AppSettings.h"
#include "PageLayout.h"
#include "ProductionTestSupport.h"
#include "ReportPages.h"

#include <QFile>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Counts = std::array<int, BuiltReport::DocumentCount>;

// One default-name case: the chooser index, the facts that feed the name, the previous output file
// (empty for none) and the full path expected.
struct NameCase
{
    const char *name;
    int choice;
    const char *reportNumber;
    const char *streetNumber;
    const char *streetName;
    const char *lastFile;
    const char *expected;
};

class DefaultNames : public ::testing::TestWithParam<NameCase>
{
};

// With an empty last file the folder /docs/ is used; otherwise the name keeps the last file's
// folder and extension case. A report number that is blank after trimming, or an empty address,
// gives DraftReport. Each unsafe character or character above 126 becomes one underscore, so the
// eight unsafe characters become eight underscores.
TEST_P(DefaultNames, FollowTheRule)
{
    const NameCase &c = GetParam();
    PdfReportFacts facts;
    facts.reportNumber = QString::fromUtf8(c.reportNumber);
    facts.streetNumber = QString::fromUtf8(c.streetNumber);
    facts.streetName = QString::fromUtf8(c.streetName);
    EXPECT_EQ(PdfCreation::defaultFileName(PdfCreation::fileNameChoice(c.choice), facts,
                                           QString::fromUtf8(c.lastFile), QStringLiteral("/docs/")),
              QString::fromUtf8(c.expected))
        << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pdf, DefaultNames, ::testing::Values(
    NameCase{"no report number: a draft in the last folder", 0, "   ", "", "", "/out/old.pdf", "/out/DraftReport.pdf"},
    NameCase{"slash becomes underscore", 0, "  AB/2024-01", "", "", "", "/docs/AB_2024-01.pdf"},
    NameCase{"every unsafe character", 0, "a\"*:<>?\\|b", "", "", "", "/docs/a________b.pdf"},
    NameCase{"characters above 126", 0, "caf\u00e9", "", "", "", "/docs/caf_.pdf"},
    NameCase{"address choice", 1, "R1", "12", "Elm St", "", "/docs/12 Elm St.pdf"},
    NameCase{"empty address is a draft", 1, "R1", "", "", "", "/docs/DraftReport.pdf"},
    NameCase{"the last file's extension is kept", 0, "R1", "", "", "/out/old.PDF", "/out/R1.PDF"},
    NameCase{"a last file without extension gives .pdf", 0, "R1", "", "", "/out/old", "/out/R1.pdf"}));
// clang-format on

struct PasswordCase
{
    const char *name;
    // Raw inputs are the remembered password, both clients' last names and the address parts;
    // entries and selected are the expected list and index, -1 for an empty list.
    const char *remembered, *first, *second, *number, *street;
    QStringList entries;
    int selected;
};

class PasswordLists : public ::testing::TestWithParam<PasswordCase>
{
};

// The expected lists give the order: the remembered password if any, each distinct lowercased last
// name, both names joined when they differ, then number and street lowercased without spaces, so
// 12 and Elm St give 12elmst. The selection is the joined names when present, else the first name
// entry, else index 0.
TEST_P(PasswordLists, EntriesAndSelection)
{
    const PasswordCase &c = GetParam();
    PdfReportFacts facts;
    facts.firstClientLastName = QString::fromUtf8(c.first);
    facts.secondClientLastName = QString::fromUtf8(c.second);
    facts.streetNumber = QString::fromUtf8(c.number);
    facts.streetName = QString::fromUtf8(c.street);
    const PdfCreation::PasswordList list =
        PdfCreation::userPasswordList(QString::fromUtf8(c.remembered), facts);
    EXPECT_EQ(list.entries, c.entries) << c.name;
    EXPECT_EQ(list.selected, c.selected) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pdf, PasswordLists, ::testing::Values(
    PasswordCase{"everything", "secret", "Smith", "Jones", "12", "Elm St",
                 {u"secret"_s, u"smith"_s, u"jones"_s, u"smithjones"_s, u"12elmst"_s}, 3},
    PasswordCase{"one client", "", "Smith", "", "12", "Elm St", {u"smith"_s, u"12elmst"_s}, 0},
    PasswordCase{"equal last names count once", "secret", "Smith", "smith", "", "",
                 {u"secret"_s, u"smith"_s}, 1},
    PasswordCase{"second client only", "", "", "Jones", "", "", {u"jones"_s}, 0},
    PasswordCase{"no names: the first entry", "secret", "", "", "12", "Elm", {u"secret"_s, u"12elm"_s}, 0},
    PasswordCase{"nothing at all", "", "", "", "", "", {}, -1}));
// clang-format on

TEST(PdfCreation, ExcludedFontsFileIsCreatedThenRead)
{
    // Against an empty folder the loader returns the four standard fonts and writes
    // PDFExcludedFonts.txt, so the second call reads that file instead.
    QTemporaryDir dir;
    const QStringList standard = {QStringLiteral("Arial"), QStringLiteral("Courier New"),
                                  QStringLiteral("Times New Roman"), QStringLiteral("Wingdings")};
    EXPECT_EQ(PdfCreation::loadExcludedFonts(dir.path()), standard);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("PDFExcludedFonts.txt"))));
    QFile file(dir.filePath(QStringLiteral("PDFExcludedFonts.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mixed line ends, a blank line and padding check that lines are trimmed and empty ones
    // dropped.
    file.write("Tahoma\r\n\r\n  Verdana \n");
    file.close();
    EXPECT_EQ(PdfCreation::loadExcludedFonts(dir.path()),
              QStringList({QStringLiteral("Tahoma"), QStringLiteral("Verdana")}));
}

TEST(PdfCreation, OptionsFromSettings)
{
    // The settings are passed by reference: compression 0 with updatedCompression 0 is read as
    // deflate and marks the settings updated, so a later 0 means no compression.
    PdfCreationSettings s;
    s.compression = 0;
    s.updatedCompression = 0;
    s.pageView = 9;
    s.fontMode = 8;
    PdfOptions o = PdfCreation::optionsFromSettings(s);
    EXPECT_EQ(o.compression, PdfOptions::DeflateCompression);
    EXPECT_EQ(s.updatedCompression, 1);
    EXPECT_EQ(o.pageView, PdfOptions::OutlinesView);
    EXPECT_EQ(o.fontMode, 5);
    // Once updated, "None" stays none.
    s.compression = 0;
    EXPECT_EQ(PdfCreation::optionsFromSettings(s).compression, PdfOptions::NoCompression);
    // With outlines off the normal view is used even though pageView is unchanged.
    s.createOutlines = false;
    EXPECT_EQ(PdfCreation::optionsFromSettings(s).pageView, PdfOptions::NormalView);
}

TEST(PdfCreation, DocumentInformation)
{
    // The author joins first name, middle initial and last name with single spaces; the report's
    // subject is the property address, while prepared comments take the subject from the second
    // argument and use another producer prefix.
    PdfReportFacts facts;
    facts.inspectorFirstName = QStringLiteral("Ann");
    facts.inspectorMI = QStringLiteral("B");
    facts.inspectorLastName = QStringLiteral("Smith");
    facts.propertyAddress = QStringLiteral("12 Elm St, Austin");
    facts.programVersion = QStringLiteral("3.4.A");
    const PdfDocumentInfo info = PdfCreation::reportInfo(facts);
    EXPECT_EQ(info.producer, QStringLiteral("CorvanePI Version 3.4.A"));
    EXPECT_EQ(info.author, QStringLiteral("Ann B Smith"));
    EXPECT_EQ(info.title, QStringLiteral("Property Inspection Report"));
    EXPECT_EQ(info.subject, QStringLiteral("12 Elm St, Austin"));
    const PdfDocumentInfo pc = PdfCreation::preparedCommentsInfo(facts, QStringLiteral("Roofs"));
    EXPECT_EQ(pc.producer, QStringLiteral("CorvanePI3 Version 3.4.A"));
    EXPECT_EQ(pc.title, QStringLiteral("Prepared Comments Report"));
    EXPECT_EQ(pc.subject, QStringLiteral("Roofs"));
}

TEST(PdfCreation, FileNameGetsPdfExtension)
{
    // Surrounding spaces are trimmed before .pdf is appended; an existing extension in any case is
    // kept.
    EXPECT_EQ(PdfCreation::withPdfExtension(QStringLiteral(" /out/report ")),
              QStringLiteral("/out/report.pdf"));
    EXPECT_EQ(PdfCreation::withPdfExtension(QStringLiteral("/out/report.PDF")),
              QStringLiteral("/out/report.PDF"));
}

// Flattens each entry to caption<parent so a whole outline compares as one list; parent is an
// index into the same list, -1 for top level.
QStringList captions(const QList<PdfCreation::OutlineEntry> &entries)
{
    QStringList out;
    for (const PdfCreation::OutlineEntry &entry : entries)
        out += entry.caption + QLatin1Char('<') + QString::number(entry.parent);
    return out;
}

struct OutlineCase
{
    const char *name;
    Counts counts;
    int from, to;
    QStringList entries; // caption<parent index
};

class OutlinePresence : public ::testing::TestWithParam<OutlineCase>
{
};

// Counts are pages per document in the order cover, title, systems, summary, WDI; from and to are
// whole-report pages. Dropping a one-page cover shifts each parent index down by one, starting on
// the title's second page removes the report entry so sections become top level, and a range
// ending before the last WDI page drops the diagram.
TEST_P(OutlinePresence, EntriesFollowTheRange)
{
    const OutlineCase &c = GetParam();
    BuiltReport report;
    report.includedSections[0] = {0, 2};
    report.includedSections[5] = {8};
    EXPECT_EQ(captions(PdfCreation::reportOutline(report, c.counts, c.from, c.to)), c.entries) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pdf, OutlinePresence, ::testing::Values(
    OutlineCase{"the whole report", {1, 1, 2, 1, 2}, 1, 7,
                {u"Cover Page<-1"_s, u"Property Inspection Report<-1"_s, u"Structural Systems<1"_s,
                 u"Foundations<2"_s, u"Roof Covering<2"_s, u"Optional Systems<1"_s,
                 u"Fire Protection Equipment<5"_s, u"Summary/Additional Information<1"_s, u"WDI Report<-1"_s,
                 u"Diagram<8"_s}},
    OutlineCase{"pages 2-5 with a one-page cover: no cover, report present", {1, 1, 2, 1, 2}, 2, 5,
                {u"Property Inspection Report<-1"_s, u"Structural Systems<0"_s, u"Foundations<1"_s,
                 u"Roof Covering<1"_s, u"Optional Systems<0"_s, u"Fire Protection Equipment<4"_s,
                 u"Summary/Additional Information<0"_s}},
    OutlineCase{"pages 2-5 starting inside the title: no report entry", {0, 2, 2, 1, 0}, 2, 5,
                {u"Structural Systems<-1"_s, u"Foundations<0"_s, u"Roof Covering<0"_s,
                 u"Optional Systems<-1"_s, u"Fire Protection Equipment<3"_s,
                 u"Summary/Additional Information<-1"_s}},
    OutlineCase{"part of the WDI: report without diagram", {0, 1, 0, 0, 3}, 1, 3,
                {u"Property Inspection Report<-1"_s, u"WDI Report<-1"_s}}));
// clang-format on

TEST(PdfCreation, ReportPdfOutlinePointsAtTheRightPages)
{
    // Pages are cover 1, title 2-3, systems 4-5 and summary 6.
    auto test = testReport(Counts {1, 2, 2, 1, 0});
    const ReportPages pages(test->report);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    ASSERT_EQ(PdfCreation::writeReport(pages, 1, 6, PdfOptions(), PdfCreation::WithOutlines, name, &error),
              PdfCreation::Written)
        << error.toStdString();
    QPDF pdf;
    pdf.processFile(QFile::encodeName(name).constData());
    std::vector<QPDFPageObjectHelper> list = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(list.size(), 6u);
    QPDFOutlineDocumentHelper outlines(pdf);
    std::map<std::string, int> pageOf;
    // A std::function lets the lambda recurse into children; an entry's page is the one whose
    // object matches the first element of its destination array.
    std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk =
        [&](std::vector<QPDFOutlineObjectHelper> items) {
            for (QPDFOutlineObjectHelper &item : items) {
                QPDFObjectHandle dest = item.getDest();
                for (size_t i = 0; i < list.size(); ++i)
                    if (dest.isArray()
                        && dest.getArrayItem(0).getObjGen() == list[i].getObjectHandle().getObjGen())
                        pageOf[item.getTitle()] = int(i) + 1;
                walk(item.getKids());
            }
        };
    walk(outlines.getTopLevelOutlines());
    // operator[] gives 0 for a title the walk never found, so a missing entry fails the comparison
    // instead of throwing.
    EXPECT_EQ(pageOf["Cover Page"], 1);
    EXPECT_EQ(pageOf["Property Inspection Report"], 2);
    EXPECT_EQ(pageOf["Structural Systems"], 4);
    EXPECT_EQ(pageOf["Foundations"], 4);
    EXPECT_EQ(pageOf["Summary/Additional Information"], 6);
}

TEST(PdfCreation, PreparedCommentsRangeHoldsExactlyThosePages)
{
    // Writing pages 2 to 3 of four must give exactly two pages; a null error pointer is accepted.
    auto document = pagedDocument(QStringLiteral("Comment"), 4);
    PageLayout layout(*document);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("pc.pdf"));
    ASSERT_EQ(PdfCreation::writeDocument(&layout, 2, 3, PdfOptions(), name, nullptr), PdfCreation::Written);
    EXPECT_EQ(pdfPageCount(name), 2);
}

TEST(PdfCreation, BeginFailureIsReportedApart)
{
    auto test = testReport(Counts {0, 1, 0, 0, 0});
    const ReportPages pages(test->report);
    QString error;
    // A folder that does not exist makes the writer fail at its start, reported as BeginFailed
    // with the error text filled.
    EXPECT_EQ(PdfCreation::writeReport(pages, 1, 1, PdfOptions(), PdfCreation::WithOutlines,
                                       QStringLiteral("/no/such/dir/x.pdf"), &error),
              PdfCreation::BeginFailed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(
        PdfCreation::beginErrorMessage(QStringLiteral("E"))
            .startsWith(QStringLiteral("Error occurred while creating the PDF: \n\nE\n\nPlease check")));
}

} // namespace
