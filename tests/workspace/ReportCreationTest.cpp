// Making reports without the dialogs: blank reports with their starting
// flags, clones with what they keep and drop, automatic numbers, refused
// numbers, the recent clone sources and the hints naming a report.

#include "ReportCreation.h"
#include "CreationFixture.h"
#include "ReportCatalogue.h"
#include "ScriptedResponder.h"

#include <QDir>
#include <QFile>

using namespace ReportCatalogue;

namespace {

// The date most cases create on. The per-day automatic numbers expected below carry it as
// 20240307, and addDays(1) as 20240308.
const QDate March7(2024, 3, 7);

// A comment with a linked picture in a subfolder, the same picture again,
// and a second picture.
QByteArray commentWithPictures(const char *first, const char *second)
{
    const QByteArray link = QByteArray("{\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\");
    // The comment links first twice, once behind the sub folder and once directly, and then
    // second. The expectations below want each name only once, in the order it first appears.
    return QByteArray("{\\rtf1\\ansi Foundation note ") + link + "sub\\\\\\\\" + first
        + "\" \\\\d}{\\fldrslt }} and " + link + first + "\" \\\\d}{\\fldrslt }} then " + link + second
        + "\" \\\\d}{\\fldrslt }}\\par}";
}

// One row of the parameterized flag test: the option and view passed to createReport, the
// FeeCharged value the new report must get, and the flags expected in selected section fields.
// Only the listed fields are checked.
struct FlagCase
{
    int option;
    ReportCreation::ReportView view;
    int feeCharged;
    // Flag fields with the flag they start with.
    QList<std::pair<const char *, int>> flags;
};

// Builds the instance name from option and view; for example, option 2 with Trec72View gives
// Option2Trec72. views is indexed by the enum value, so its order must follow ReportView.
std::string flagCaseName(const ::testing::TestParamInfo<FlagCase> &param)
{
    static const char *const views[] = {"Legacy", "Trec7A1", "Trec72"};
    return "Option" + std::to_string(param.param.option) + views[param.param.view];
}

// Adds the FlagCase parameter to CreationTest's workspace and helpers.
class NewReportFlagsTest : public CreationTest, public ::testing::WithParamInterface<FlagCase>
{
};

} // namespace

// Each option writes its flag into the sections of categories I to V of
// the chosen family, and the optional systems of that family start as Not
// Present; which sections are optional differs between the families.
TEST_P(NewReportFlagsTest, StartingFlagsFollowOptionAndFamily)
{
    const FlagCase &c = GetParam();
    ReportCreation creation(&m_workspace, nullptr);
    ScriptedResponder answers;
    // createReport takes number, date, option and view. Created means the report rows were
    // written.
    ASSERT_EQ(creation.createReport({QStringLiteral("N1"), March7, c.option, c.view}),
              ReportCreation::Created);
    EXPECT_TRUE(answers.shown().empty());
    // The family shows in FeeCharged: 0 for the legacy view, and the 7A-1 or 7-2 flag otherwise.
    EXPECT_EQ(storedInteger(QStringLiteral("N1"), "FeeCharged"), c.feeCharged);
    for (const auto &[field, flag] : c.flags)
        EXPECT_EQ(sectionFlags(QStringLiteral("N1"), QLatin1String(field)), flag) << field;
    // Creation stores the chosen option and view in the preferences.
    EXPECT_EQ(settings()->preferences().preCheckOption, c.option);
    EXPECT_EQ(settings()->preferences().piReportView, int(c.view));
}

INSTANTIATE_TEST_SUITE_P(
    OptionsAndLayouts, NewReportFlagsTest,
    ::testing::Values(
        FlagCase {0,
                  ReportCreation::LegacyView,
                  0,
                  {{"FndFlg", NotPresent},
                   {"BranchFlg", NotPresent},
                   {"VacuumFlg", NotPresent},
                   {"BuiltinFlg", NotPresent},
                   {"SprinkFlg", NotPresent},
                   {"FireFlg", NotPresent}}},
        FlagCase {1,
                  ReportCreation::LegacyView,
                  0,
                  {{"FndFlg", 0},
                   {"WHeatFlg", 0},
                   {"VacuumFlg", 0},
                   {"SecureFlg", NotPresent},
                   {"FireFlg", NotPresent}}},
        FlagCase {2,
                  ReportCreation::LegacyView,
                  0,
                  {{"FndFlg", Inspected},
                   {"DuctsFlg", Inspected},
                   {"VacuumFlg", Inspected},
                   {"BuiltinFlg", Inspected},
                   {"SecureFlg", NotPresent},
                   {"SepticFlg", NotPresent}}},
        FlagCase {0,
                  ReportCreation::Trec7A1View,
                  TrecRei7A1,
                  {{"SecureFlg", NotPresent}, {"DryVentFlg", NotPresent}, {"VacuumFlg", NotPresent}}},
        FlagCase {1,
                  ReportCreation::Trec7A1View,
                  TrecRei7A1,
                  {{"SecureFlg", 0}, {"DishwshFlg", 0}, {"BuiltinFlg", NotPresent}, {"FireFlg", 0}}},
        FlagCase {2,
                  ReportCreation::Trec72View,
                  TrecRei72,
                  {{"SecureFlg", Inspected},
                   {"HydroFlg", Inspected},
                   {"VacuumFlg", NotPresent},
                   {"BuiltinFlg", NotPresent},
                   {"SprinkFlg", NotPresent},
                   {"FireFlg", 0}}}),
    flagCaseName);

TEST_F(CreationTest, BlankReportRecords)
{
    ReportCreation creation(&m_workspace, nullptr);
    // A different current report is set first, so the check below proves that creation switched to
    // the new one.
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));
    ASSERT_EQ(creation.createReport({QStringLiteral("  new-1  "), March7, 2, ReportCreation::LegacyView}),
              ReportCreation::Created);
    // Blanks around a typed number do not count.
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("new-1")));
    // The stored number keeps the typed case and loses the blanks; the WDI row below is looked up
    // by the upper-cased number.
    EXPECT_EQ(stored(QStringLiteral("new-1"), "ReportNo"), QStringLiteral("new-1"));
    XbTable &t = m_data.DSet_PropDB;
    ASSERT_TRUE(find(t, QStringLiteral("new-1")));
    // A blank report gets the creation date, TX for client and property state, no client name and
    // a tax rate of 0.825.
    EXPECT_EQ(t.date(t.field(QStringLiteral("ReportDate"))), March7);
    EXPECT_EQ(t.text(QStringLiteral("CState")), QStringLiteral("TX"));
    EXPECT_EQ(t.text(QStringLiteral("PState")), QStringLiteral("TX"));
    EXPECT_TRUE(t.text(QStringLiteral("CLName")).trimmed().isEmpty());
    EXPECT_DOUBLE_EQ(t.number(t.field(QStringLiteral("FeeTaxRate"))), 0.825);
    XbTable &wdi = m_data.DSet_WDI;
    ASSERT_TRUE(find(wdi, QStringLiteral("NEW-1")));
    // A new WDI report starts writable.
    EXPECT_FALSE(wdi.logical(wdi.field(QStringLiteral("ReadOnly"))));
}

TEST_F(CreationTest, TakenNumbersAreRefused)
{
    // Each typed number with the kind and text of the single message it must produce. Only blanks
    // gives a Warning; a live number and a deleted one give different Errors.
    struct Case
    {
        const char *typed;
        MessageService::Kind kind;
        QString message;
    } cases[] = {
        {"   ", MessageService::Warning, QStringLiteral("\"Report Number\" is a required field")},
        {"Live-1", MessageService::Error, QStringLiteral("The report number specified is already in use.")},
        {"DEAD-1", MessageService::Error,
         QStringLiteral("The report number specified is in use by a report that has been marked for "
                        "deletion.  In order to use this report number again, you must perform a Pack and "
                        "Repair operation to permanently erase deleted reports (see \"File > Database "
                        "Manager > Pack/Repair).")},
    };
    // Both numbers are added in lower case and typed in another case (Live-1, DEAD-1), so the
    // refusal has to ignore case.
    addReport(QStringLiteral("live-1"));
    addReport(QStringLiteral("dead-1"));
    // A deleted row keeps its number until a pack, which is why it gets its own message.
    deleteReport(QStringLiteral("dead-1"));
    ReportCreation creation(&m_workspace, nullptr);
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));
    // The row count before the attempts, to prove that no refused attempt adds a row.
    const quint32 records = m_data.DSet_PropDB.recordCount();
    for (const Case &c : cases) {
        // Blank creation and cloning must refuse in the same way, with exactly one message each.
        for (bool cloning : {false, true}) {
            ScriptedResponder answers;
            const ReportCreation::Result result = cloning
                ? creation.cloneReport(
                    {QLatin1String(c.typed), March7, QStringLiteral("live-1"), false, false})
                : creation.createReport({QLatin1String(c.typed), March7, 2, ReportCreation::LegacyView});
            EXPECT_EQ(result, ReportCreation::NumberRefused) << c.typed;
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown().front().kind, c.kind);
            EXPECT_EQ(answers.shown().front().text, c.message);
        }
    }
    // The refusals change neither the table nor the current report.
    EXPECT_EQ(m_data.DSet_PropDB.recordCount(), records);
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("before")));
}

TEST_F(CreationTest, AutomaticNumbers)
{
    ReportCreation creation(&m_workspace, nullptr);
    GlobalSettings *global = m_workspace.globalSettings();
    {
        // Per day: the first free number of the date, counted from 1.
        ScriptedResponder answers;
        // 01 is live and 02 is deleted but still taken, and it was added in lower case. So the
        // first free number of the day is 03.
        addReport(QStringLiteral("ABL20240307-01"));
        addReport(QStringLiteral("abl20240307-02"));
        deleteReport(QStringLiteral("abl20240307-02")); // still taken until pack
        const ReportCreation::AutoNumber first =
            creation.nextAutoNumber(March7, ReportNumbers::NewReportDialog);
        EXPECT_TRUE(first.enabled && first.found);
        EXPECT_EQ(first.number, padded(QStringLiteral("ABL20240307-03")));
        // The counter records the number picked, 3.
        EXPECT_EQ(global->lastAutoIncReportNumberValue(), 3);
        // The next day starts again at 01, whatever the counter says.
        EXPECT_EQ(creation.nextAutoNumber(March7.addDays(1), ReportNumbers::NewReportDialog).number,
                  padded(QStringLiteral("ABL20240308-01")));
        EXPECT_TRUE(answers.shown().empty());
    }
    {
        // Running: from the last counter on, whatever the date.
        setFormat(QStringLiteral("i-###"));
        // With the counter at 41 and L-042 already taken, 42 is skipped; 43 is returned and stored
        // as the counter.
        global->setLastAutoIncReportNumberValue(41);
        addReport(QStringLiteral("L-042"));
        EXPECT_EQ(creation.nextAutoNumber(March7, ReportNumbers::NewReportDialog).number,
                  padded(QStringLiteral("L-043")));
        EXPECT_EQ(global->lastAutoIncReportNumberValue(), 43);
    }
    // Both dialogs fail the same way, but the warning gives each a different piece of advice.
    struct Failure
    {
        ReportNumbers::AutoNumberDialog dialog;
        const char *advice;
    } failures[] = {
        {ReportNumbers::NewReportDialog, "additional zeros to the format"},
        {ReportNumbers::CloneReportDialog, "additional zeros or #'s to the format"},
    };
    // With format REPORT and a report named REPORT already present, the search finds no free
    // number.
    setFormat(QStringLiteral("REPORT"));
    addReport(QStringLiteral("REPORT"));
    for (const Failure &f : failures) {
        ScriptedResponder answers;
        const ReportCreation::AutoNumber none = creation.nextAutoNumber(March7, f.dialog);
        // A failure still reports enabled, with found false and an empty number, and leaves the
        // counter at 43.
        EXPECT_TRUE(none.enabled);
        EXPECT_FALSE(none.found);
        EXPECT_TRUE(none.number.isEmpty());
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Warning);
        EXPECT_TRUE(answers.shown().front().text.startsWith(
            QStringLiteral(
                "Auto-Increment of Report Number failed to find an available report number based on "
                "the specified format of: REPORT.  You may want to try appending ")
            + QLatin1String(f.advice)));
        EXPECT_EQ(global->lastAutoIncReportNumberValue(), 43);
    }
    // No format, no numbering, and the counter stays.
    setFormat(QString());
    ScriptedResponder answers;
    EXPECT_FALSE(creation.nextAutoNumber(March7, ReportNumbers::NewReportDialog).enabled);
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(global->lastAutoIncReportNumberValue(), 43);
}

// The comments, system flags, tax rate and WDI report travel with a clone;
// the client, property, fee and realtor data and the lock do not.
TEST_F(CreationTest, CloneKeepsTheInspectionAndDropsTheClient)
{
    const QByteArray comment = commentWithPictures("a.jpg", "b.png");
    // The source gets client, property, fee and realtor fields that must be dropped, a comment
    // that links pictures, and section flags. Its FeeCharged holds the lock, a page mark and the
    // 7A-1 family.
    addReport(QStringLiteral("SRC"),
              {{"CCompany", QStringLiteral("Acme")},
               {"CPhone", QStringLiteral("555-1234")},
               {"PZip", QStringLiteral("75201")},
               {"InspLic", QStringLiteral("TREC 1")},
               {"BRealtor", QStringLiteral("00001")},
               {"FeePayType", QStringLiteral("Check")},
               {"CNotes", QStringLiteral("pays late")},
               {"FndCmt", QString::fromLatin1(comment)},
               {"FndFlg", sectionFlagsText(Inspected | Completed | Deficient)},
               {"SecureFlg", sectionFlagsText(Completed)},
               {"SprinkFlg", sectionFlagsText(NotPresent)}},
              ReportLocked | CoverPageComplete | TrecRei7A1);
    {
        // Tax rate, amount owed and last payment date are set separately, by editing the source's
        // current row.
        XbTable &t = m_data.DSet_PropDB;
        ASSERT_TRUE(find(t, QStringLiteral("SRC")));
        XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
        t.setNumber(t.field(QStringLiteral("FeeTaxRate")), 0.625);
        t.setInteger(t.field(QStringLiteral("FeeOwed")), 300);
        t.setDate(t.field(QStringLiteral("FeeLastPay")), March7);
        record.commit();
    }
    // The source WDI report, which the checks below find read-only, must not pass that state on to
    // the clone.
    addWdi(QStringLiteral("SRC"), "{\\rtf1 termites\\par}", true);
    // The source image folder holds both linked pictures plus one that the comments never link.
    const QString sourceImages = m_workspace.folders().EnsureImageRepository(padded(QStringLiteral("SRC")));
    ASSERT_FALSE(sourceImages.isEmpty());
    for (const char *name : {"a.jpg", "b.png", "unused.jpg"}) {
        QFile file(sourceImages + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }

    ReportCreation creation(&m_workspace, nullptr);
    ScriptedResponder answers;
    ASSERT_EQ(creation.cloneReport(
                  {QStringLiteral("COPY"), March7.addDays(5), QStringLiteral("SRC"), false, false}),
              ReportCreation::Created);
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("COPY")));

    const QString copy = QStringLiteral("COPY");
    // Every client, property, licence, realtor and payment field comes back empty in the clone.
    for (const char *field : {"CCompany", "CFName", "CLName", "CPhone", "PAdr1No", "PAdr1Name", "PCity",
                              "PZip", "InspLic", "BRealtor", "FeePayType", "CNotes"})
        EXPECT_TRUE(stored(copy, field).isEmpty()) << field;
    EXPECT_EQ(storedInteger(copy, "FeeOwed"), 0);
    // The state fields still read TX, as in a blank report.
    EXPECT_EQ(stored(copy, "CState"), QStringLiteral("TX"));
    EXPECT_EQ(stored(copy, "PState"), QStringLiteral("TX"));
    // The locked 7A-1 report gives an unlocked 7A-1 report without page marks.
    EXPECT_EQ(storedInteger(copy, "FeeCharged"), TrecRei7A1);
    // Completed is dropped from each section, while Inspected, Deficient and NotPresent stay. So
    // Inspected|Completed|Deficient becomes Inspected|Deficient, and Completed alone becomes 0.
    EXPECT_EQ(sectionFlags(copy, QStringLiteral("FndFlg")), Inspected | Deficient);
    EXPECT_EQ(sectionFlags(copy, QStringLiteral("SecureFlg")), 0);
    EXPECT_EQ(sectionFlags(copy, QStringLiteral("SprinkFlg")), NotPresent);
    XbTable &t = m_data.DSet_PropDB;
    ASSERT_TRUE(find(t, copy));
    // The comment memo is copied byte for byte, picture links included.
    EXPECT_EQ(t.memo(t.field(QStringLiteral("FndCmt"))), comment);
    EXPECT_DOUBLE_EQ(t.number(t.field(QStringLiteral("FeeTaxRate"))), 0.625);
    EXPECT_EQ(t.date(t.field(QStringLiteral("ReportDate"))), March7.addDays(5));
    // The last payment date is cleared to null, while the tax rate of 0.625 is kept. The report
    // date is the clone's own, March7 plus 5 days.
    EXPECT_TRUE(t.isNull(t.field(QStringLiteral("FeeLastPay"))));

    // The source is untouched.
    EXPECT_EQ(stored(QStringLiteral("SRC"), "CLName"), QStringLiteral("Smith"));
    EXPECT_EQ(storedInteger(QStringLiteral("SRC"), "FeeCharged"),
              ReportLocked | CoverPageComplete | TrecRei7A1);
    EXPECT_EQ(sectionFlags(QStringLiteral("SRC"), QStringLiteral("FndFlg")),
              Inspected | Completed | Deficient);

    // The WDI text is copied, but the clone's WDI row is writable while the source's stays
    // read-only.
    XbTable &wdi = m_data.DSet_WDI;
    ASSERT_TRUE(find(wdi, copy));
    EXPECT_EQ(wdi.memo(wdi.field(QStringLiteral("Report"))), QByteArray("{\\rtf1 termites\\par}"));
    EXPECT_FALSE(wdi.logical(wdi.field(QStringLiteral("ReadOnly"))));
    ASSERT_TRUE(find(wdi, QStringLiteral("SRC")));
    EXPECT_TRUE(wdi.logical(wdi.field(QStringLiteral("ReadOnly"))));

    // The pictures the comments use are copied, the others not.
    const QDir copyImages(m_workspace.folders().ImageRepositoryDir(padded(copy)));
    // Only the two names the comment links reach the clone's folder, and unused.jpg stays behind.
    // The copied file has the source's content.
    EXPECT_EQ(copyImages.entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.png")}));
    QFile copied(copyImages.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("a.jpg"));
}

TEST_F(CreationTest, CloneLayoutFlags)
{
    // Source FeeCharged, whether to convert to 7-2, and the FeeCharged the clone must get. Lock
    // and page marks vanish and the family is kept, unless conversion is asked for, which turns
    // any source into 7-2, legacy included.
    struct Case
    {
        int source;
        bool convertTo72;
        int clone;
    } cases[] = {
        {ReportLocked | TrecRei7A1, false, TrecRei7A1},
        {ReportLocked | TrecRei7A1, true, TrecRei72},
        {CoverPageComplete | SummaryComplete | WdiComplete, false, 0},
        {0, true, TrecRei72},
        {TrecRei72 | AdditionalInfoComplete, false, TrecRei72},
    };
    ReportCreation creation(&m_workspace, nullptr);
    // n numbers the pairs S0/C0, S1/C1 and so on, so every case uses fresh report numbers.
    int n = 0;
    for (const Case &c : cases) {
        const QString source = QStringLiteral("S%1").arg(n);
        const QString clone = QStringLiteral("C%1").arg(n++);
        addReport(source, {}, c.source);
        ASSERT_EQ(creation.cloneReport({clone, March7, source, false, c.convertTo72}),
                  ReportCreation::Created);
        EXPECT_EQ(storedInteger(clone, "FeeCharged"), c.clone) << c.source << " " << c.convertTo72;
        // A source without a WDI report gives the clone an empty one.
        XbTable &wdi = m_data.DSet_WDI;
        ASSERT_TRUE(find(wdi, clone));
        EXPECT_TRUE(wdi.memo(wdi.field(QStringLiteral("Report"))).isEmpty());
    }
}

TEST_F(CreationTest, RecentCloneSources)
{
    for (const char *number : {"R1", "R2", "R3", "R4"})
        addReport(QLatin1String(number));
    deleteReport(QStringLiteral("R4"));
    CloneSettings cloning;
    // The stored list holds a case-only duplicate, a blank, an unknown number, a deleted report
    // and an already padded entry. recentCloneSources keeps only live reports, once each, padded
    // and in their listed order: R3, R1, R2.
    cloning.cloneMRU = {QStringLiteral("R3"),        QStringLiteral("  "),   QStringLiteral("R1"),
                        QStringLiteral("r3"),        QStringLiteral("GONE"), QStringLiteral("R4"),
                        padded(QStringLiteral("R2"))};
    settings()->setCloning(cloning);
    ReportCreation creation(&m_workspace, nullptr);
    const QStringList recent = {padded(QStringLiteral("R3")), padded(QStringLiteral("R1")),
                                padded(QStringLiteral("R2"))};
    EXPECT_EQ(creation.recentCloneSources(), recent);
    // Selection 0 is the first entry of that list.
    EXPECT_EQ(creation.cloneSelection(), 0);

    // A clone from the list moves its source to the top.
    ASSERT_EQ(creation.cloneReport({QStringLiteral("C1"), March7, QStringLiteral("R1"), true, false}),
              ReportCreation::Created);
    // The list keeps its three entries after the move, and the selection points at the top.
    EXPECT_EQ(settings()->cloning().cloneMRU,
              QStringList({padded(QStringLiteral("R1")), padded(QStringLiteral("R3")),
                           padded(QStringLiteral("R2"))}));
    EXPECT_EQ(settings()->cloning().cloneSelection, 0);
    // A clone from the selection puts a new source first.
    ASSERT_EQ(
        creation.cloneReport({QStringLiteral("C2"), March7, padded(QStringLiteral("C1")), false, false}),
        ReportCreation::Created);
    // C1 was not listed yet, so it is added first and the list grows to four.
    EXPECT_EQ(settings()->cloning().cloneMRU.first(), padded(QStringLiteral("C1")));
    EXPECT_EQ(settings()->cloning().cloneMRU.size(), 4);
    EXPECT_EQ(settings()->cloning().cloneSelection, 1);

    // A source deleted meanwhile is reported, and nothing is made.
    struct Gone
    {
        // fromRecentList selects which of the two error texts appears.
        bool fromRecentList;
        QString message;
    } gone[] = {
        {true,
         QStringLiteral("Error locating the last used report number.  The report number may have been "
                        "deleted by another application.")},
        {false,
         QStringLiteral("Error locating report to clone from.  It is recommended that you pack and "
                        "repair your database before continuing.")},
    };
    for (const Gone &g : gone) {
        ScriptedResponder answers;
        // R4 is deleted, so both cases end with SourceMissing, one Error message and no C3 row.
        EXPECT_EQ(creation.cloneReport(
                      {QStringLiteral("C3"), March7, QStringLiteral("R4"), g.fromRecentList, false}),
                  ReportCreation::SourceMissing);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Error);
        EXPECT_EQ(answers.shown().front().text, g.message);
        EXPECT_EQ(stored(QStringLiteral("C3"), "ReportNo"), QStringLiteral("<none>"));
    }
    // The failed clones leave C2, the last report made, as the current one.
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("C2")));
}

TEST_F(CreationTest, RecentListKeepsTenEntries)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("%1").arg(i, 5));
    // promoted pads the new number to width 5 and puts it first. With ten entries already there,
    // the last one, "    9", drops out, so the list ends at 8.
    const QStringList withNew = ReportCreation::promoted(ten, QStringLiteral("new"), 5);
    ASSERT_EQ(withNew.size(), 10);
    EXPECT_EQ(withNew.first(), QStringLiteral("  new"));
    EXPECT_EQ(withNew.last(), QStringLiteral("    8"));
    // A number already present, once padded, moves to the top with no duplicate: 7 first, then 0
    // and 1, and 9 stays last, with the size still 10.
    const QStringList moved = ReportCreation::promoted(ten, QStringLiteral("7"), 5);
    ASSERT_EQ(moved.size(), 10);
    EXPECT_EQ(moved.mid(0, 3),
              QStringList({QStringLiteral("    7"), QStringLiteral("    0"), QStringLiteral("    1")}));
    EXPECT_EQ(moved.last(), QStringLiteral("    9"));
}

TEST_F(CreationTest, ReportHints)
{
    // Each case changes some fields of the base report. The hint is a name line, then a street
    // line, then city and state. A company replaces the client name, and a second first name with
    // the same last name is joined with "&". An empty street drops its whole line (H4), yet an
    // empty city-and-state line keeps its line break (H5). With no street number, only the street
    // name remains (H6).
    struct Case
    {
        const char *number;
        Fields fields;
        QString hint;
    } cases[] = {
        {"H1", {}, QStringLiteral("John Smith\n1234 Elm St\nDallas, TX")},
        {"H2",
         {{"CCompany", QStringLiteral("Acme & Co")}},
         QStringLiteral("Acme & Co\n1234 Elm St\nDallas, TX")},
        {"H3",
         {{"CFName2", QStringLiteral("Jane")}, {"CLName2", QStringLiteral("Smith")}},
         QStringLiteral("John & Jane Smith\n1234 Elm St\nDallas, TX")},
        // A city of two letters or less is left out, and so is the comma.
        {"H4",
         {{"PAdr1No", QString()}, {"PAdr1Name", QString()}, {"PCity", QStringLiteral("Ft")}},
         QStringLiteral("John Smith\nTX")},
        {"H5", {{"PCity", QString()}, {"PState", QString()}}, QStringLiteral("John Smith\n1234 Elm St\n")},
        {"H6", {{"PAdr1No", QString()}, {"PState", QString()}}, QStringLiteral("John Smith\nElm St\nDallas")},
    };
    ReportCreation creation(&m_workspace, nullptr);
    for (const Case &c : cases) {
        addReport(QLatin1String(c.number), c.fields);
        EXPECT_EQ(creation.reportHint(QLatin1String(c.number)), c.hint) << c.number;
    }
    // An unknown number or an empty one gives an empty hint.
    EXPECT_TRUE(creation.reportHint(QStringLiteral("nowhere")).isEmpty());
    EXPECT_TRUE(creation.reportHint(QString()).isEmpty());
}

TEST(ReportCreationPictures, NamesOfLinkedPictures)
{
    // The duplicate link and the subfolder path collapse into one a.jpg, and the order follows
    // first appearance.
    EXPECT_EQ(ReportCreation::pictureFileNames(commentWithPictures("a.jpg", "b.png")),
              QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.png")}));
    // Text without picture fields and an empty array both give an empty list.
    EXPECT_TRUE(ReportCreation::pictureFileNames("plain text, no pictures").isEmpty());
    EXPECT_TRUE(ReportCreation::pictureFileNames(QByteArray()).isEmpty());
}

// A write that fails leaves no trace of the new report.
TEST_F(CreationTest, FailedCreationLeavesNothing)
{
    ReportCreation creation(&m_workspace, nullptr);
    addReport(QStringLiteral("SRC"));
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));
    // Closing the WDI table makes both creation paths fail, and they must leave no report row
    // behind and no change of current report.
    m_data.DSet_WDI.close();
    for (bool cloning : {false, true}) {
        ScriptedResponder answers;
        const ReportCreation::Result result = cloning
            ? creation.cloneReport({QStringLiteral("X2"), March7, QStringLiteral("SRC"), false, false})
            : creation.createReport({QStringLiteral("X1"), March7, 2, ReportCreation::LegacyView});
        EXPECT_EQ(result, ReportCreation::Failed);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Error);
        // Only the start and the end of the message are fixed; the part between comes from the
        // failure itself.
        EXPECT_TRUE(answers.shown().front().text.startsWith(
            QStringLiteral("An unexpected error has occured while adding a new report: ")));
        EXPECT_TRUE(answers.shown().front().text.endsWith(
            QStringLiteral("  It is recommended that your database be repaired before continuing.")));
    }
    EXPECT_EQ(stored(QStringLiteral("X1"), "ReportNo"), QStringLiteral("<none>"));
    EXPECT_EQ(stored(QStringLiteral("X2"), "ReportNo"), QStringLiteral("<none>"));
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("before")));
    // Reopens the WDI table in shared mode once the case is done.
    m_data.OpenTable(m_data.DSet_WDI, TMData::SharedOpen);
}
