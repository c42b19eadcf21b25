/*
 * Tests how ReportMacros expands angle-bracket tokens in a rich text document into values from the
 * open report, the inspector, the company settings and the fee list. A fixture builds a fresh
 * profile with one open report and fills a ReportMacroSources that every expansion reads. Most
 * tests write the report's working record, place token text in a document, run expand() and
 * compare the plain text. Others inspect character and block formats, form fields, pictures and
 * tables left in the document. Some tests pass in one ReportMacros so that counters, worksheet and
 * WDI modes, and once-per-build warnings persist across expansions.
 */
#include "ReportMacros.h"
#include "AppSettings.h"
#include "FreshProfile.h"
#include "ProgramRun.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "SampleReport.h"
#include "ScriptedResponder.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ReportCatalogue::Layout;

namespace {

// Expected values use these characters: line breaks inside one paragraph, and the marked and empty
// box characters of check-box rows.
const QChar Line = QChar::LineSeparator;
const QString Checked = QString(QChar(0x2611));
const QString Empty = QString(QChar(0x2610));

// A comment as the editor stores it ("Roof [leaks] here": the part in
// brackets linked to the summary).
QByteArray comment(const QString &text)
{
    // Produces the stored rich text the memo fields hold, so setMemo can store text as the editor
    // would.
    return sampleComment(text);
}

// Paragraphs joined by "\n"; line breaks, pictures and boxes as they are.
QString text(const QTextDocument *document)
{
    // Each block's text keeps its line separators and object characters, so tests can compare line
    // breaks inside a paragraph separately from paragraph breaks.
    QStringList blocks;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        blocks += b.text();
    return blocks.join(u'\n');
}

// A fresh inspector database with report 1 open: John Smith, 1234 Elm St,
// Dallas, TX.  The tokens read its working record.
class ReportMacrosTest : public ::testing::Test
{
protected:
    // Runs before each test on a new temporary directory, so every test starts from an empty
    // report whose working record is then edited through the helpers below.
    void SetUp() override
    {
        m_run = std::make_unique<ProgramRun>(freshProfile(m_dir));
        m_run->addReport(u"1"_s);
        m_run->open(u"1"_s);
        CompanyInformation company;
        company.name = u"Lee Inspections"_s;
        company.state = u"TX"_s;
        company.postalCode = u"75001"_s;
        // The second argument is the WDI company, left empty here so the WDI tokens fall back to
        // this company unless a test sets one.
        settings()->setCompanyInformation(company, CompanyInformation());
        m_sources.data = &m_run->data;
        m_sources.settings = settings();
        m_sources.reportNumber = u"R-1"_s;
        m_sources.inspector.firstName = u"Ann"_s;
        m_sources.inspector.lastName = u"Lee"_s;
        m_sources.today = QDate(2024, 3, 9);
        m_sources.dataRoot = m_dir.filePath(u"data"_s);
        // Both lambdas capture this and read the hashes at expansion time, so a test may insert
        // templates or custom parts after SetUp and after building a ReportMacros.
        m_sources.templateDocument = [this](int index) { return m_templates.value(index); };
        m_sources.customPart = [this](ReportMacroSources::CustomPart part) { return m_custom.value(part); };
        // The data root must exist before IncludedRichTextFiles writes its files into it.
        QDir().mkpath(m_sources.dataRoot);
    }

    AppSettings *settings() const { return m_run->settings(); }
    XbTable &work() { return m_run->session()->work(); }

    // Moves to the first record before each edit so every helper writes the record the tokens
    // read; the edit takes effect only at commit().
    void setWork(const QString &field, const QString &value)
    {
        work().first();
        XbRecordEdit record(work(), XbRecordEdit::CurrentRecord);
        work().setText(field, value);
        record.commit();
    }
    void setMemo(const QString &field, const QByteArray &memo)
    {
        work().first();
        XbRecordEdit record(work(), XbRecordEdit::CurrentRecord);
        work().setMemo(work().field(field), memo);
        record.commit();
    }
    void setFlag(const QString &field, int flags)
    {
        // Stores the flag bits in the text form the section flag fields use, so check-box rows
        // read them as they would read a saved report.
        setWork(field, ReportCatalogue::sectionFlagsText(flags));
    }
    void changePreferences(const std::function<void(PreferenceSettings &)> &change)
    {
        // Reads, changes and writes back the whole preference set, so fields the lambda leaves
        // alone keep their current values.
        PreferenceSettings p = settings()->preferences();
        change(p);
        settings()->setPreferences(p);
    }

    // One document part holding `source` (paragraphs split at "\n"),
    // expanded by `macros` or by a new expansion of the sources.
    std::unique_ptr<RichDocument> document(const QString &source)
    {
        auto document = std::make_unique<RichDocument>();
        // insertText turns each "\n" into a new paragraph, which is how sources with several
        // paragraphs are built.
        QTextCursor(document->body()).insertText(source);
        return document;
    }
    QString expanded(const QString &source, ReportMacros *macros = nullptr)
    {
        const auto part = document(source);
        // A fresh ReportMacros is used when none is given, so counters, modes and remembered
        // warnings start anew for that call only.
        ReportMacros own(m_sources);
        (macros ? macros : &own)->expand(part->body());
        return text(part->body());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProgramRun> m_run;
    ReportMacroSources m_sources;
    QHash<int, QByteArray> m_templates;
    QHash<int, QByteArray> m_custom;
};

// --- token syntax ------------------------------------------------------------

struct SyntaxCase
{
    // Kept as a plain C string so SCOPED_TRACE can print it when a case fails.
    const char *source;
    QString expected;
};

// Each case checks one rule of the token syntax: names match in any case, blanks inside the
// brackets are ignored, names without "$" read record fields, "[...%s...]" wraps the value, "~"
// text is dropped, and unknown or unterminated tokens stay as written.
TEST_F(ReportMacrosTest, TokenSyntaxIsReadAsWritten)
{
    // Fees are in ten-thousandths: 1000000 is 100.00, 2500000 is 250.00, 750000 is 75.00; the
    // third member marks the service as taxable.
    m_sources.services = {
        {u"Inspection"_s, 1000000, true}, {u"Pool"_s, 2500000, false}, {u"WDI"_s, 750000, true}};
    // "$2" asks for the second service's fee as currency in the default locale, while ":2" without
    // "$" gives the bare number, as the next two cases show.
    const QString fee2 = QLocale().toCurrencyString(250.0);
    const QList<SyntaxCase> cases = {
        {"<$CLIENT>", u"John Smith"_s},
        {"<$client>", u"John Smith"_s},
        {"Dear <  $CNAME  >, and <PCity>.", u"Dear John Smith, and Dallas."_s},
        {"<$CLIENT[Client: %s]>", u"Client: John Smith"_s},
        {"<$CLIENT[%s (buyer)] ~ initial text>", u"John Smith (buyer)"_s},
        {"<$SFEE:$2>", fee2},
        {"<$SFEE:2>", u"250.00"_s},
        {"<$SFEE:$4>", QString()},
        {"<$sitem:1>/<$SITEM:3>", u"Inspection/WDI"_s},
        {"<$SUBTOTAL:>|<$TAXAMOUNT:>", u"425.00|0.00"_s},
        {"<$NOSUCHTOKEN[x %s]>", u"<$NOSUCHTOKEN[x %s]>"_s},
        {"<WDIApplicant~Mr Jones>", u"<WDIApplicant~Mr Jones>"_s},
        {"<>", u"<>"_s},
        {"<$CLIENT", u"<$CLIENT"_s},
    };
    for (const SyntaxCase &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(expanded(QLatin1String(c.source)), c.expected);
    }
}

// The fee tokens read money as ten-thousandths: the tax of the taxable
// services at the report's rate, rounded to four decimals, then shown.
TEST_F(ReportMacrosTest, FeesAndServices)
{
    // Taxable services are the first and third, 100.00 + 75.00 = 175.00.
    m_sources.services = {
        {u"Inspection"_s, 1000000, true}, {u"Pool"_s, 2500000, false}, {u"WDI"_s, 750000, true}};
    // FeePayType indexes this list from zero, so the stored "1" selects the second entry.
    m_sources.paymentTypes = {u"Cash"_s, u"Check"_s};
    m_sources.taxRate = 0.0825;
    setWork(u"FeePayType"_s, u"1"_s);
    // Tax is 175.00 × 0.0825 = 14.4375, rounded to 14.44; the total adds 100.00 + 250.00 + 75.00 +
    // 14.44 = 439.44.
    EXPECT_EQ(expanded(u"<$TAXAMOUNT:>|<$FEETOTAL:>|<$FEEPAYTYPE>"_s), u"14.44|439.44|Check"_s);
    EXPECT_EQ(expanded(u"<$SERVICESLIST:>"_s),
              u"Inspection\t100.00"_s + Line + u"Pool\t250.00"_s + Line + u"WDI\t75.00"_s);

    // Without a rate in memory the report's stored rate (times ten) counts.
    m_sources.taxRate = 0;
    {
        work().first();
        XbRecordEdit record(work(), XbRecordEdit::CurrentRecord);
        work().setNumber(work().field(u"FeeTaxRate"_s), 0.5);
        record.commit();
    }
    // The stored 0.5 counts as 5%, so tax is 175.00 × 0.05 = 8.75, and the raw field shows it with
    // three decimals.
    EXPECT_EQ(expanded(u"<$TAXAMOUNT:>|<FeeTaxRate>"_s), u"8.75|5.000%"_s);
    setWork(u"FeePayType"_s, u"5"_s);
    // An index past the end of a two-entry list gives nothing rather than an error.
    EXPECT_EQ(expanded(u"[<$FEEPAYTYPE>]"_s), u"[]"_s);
    setWork(u"FeePayType"_s, u"99"_s); // the last entry, as the fees page stores it
    EXPECT_EQ(expanded(u"[<$FEEPAYTYPE>]"_s), u"[Check]"_s);
}

// --- values of the record, the inspector and the company ---------------------

TEST_F(ReportMacrosTest, ClientFormatWithEmptyClientGivesNothingAtAll)
{
    // Both name parts are cleared, so the client value is empty.
    setWork(u"CFName"_s, QString());
    setWork(u"CLName"_s, QString());
    // With an empty value the format text "Client: " is dropped too, leaving only the surrounding
    // brackets.
    EXPECT_EQ(expanded(u"[<$CLIENT[Client: %s]>]"_s), u"[]"_s);
}

TEST_F(ReportMacrosTest, ZipRule)
{
    // A trailing "-" with blanks, as a masked input stores an empty extension, is cut; a full
    // nine-digit code and a code of other shape are kept as written.
    const QList<std::pair<QString, QString>> cases = {
        {u"75001-1234"_s, u"75001-1234"_s},
        {u"75001-    "_s, u"75001"_s},
        {u"75001"_s, u"75001"_s},
        {u"K1A 0B1"_s, u"K1A 0B1"_s},
    };
    for (const auto &[stored, shown] : cases) {
        SCOPED_TRACE(stored.toStdString());
        setWork(u"PZip"_s, stored);
        setWork(u"CZip"_s, stored);
        // The property and client zip tokens follow the same rule, so both are checked on each
        // stored value.
        EXPECT_EQ(expanded(u"<PZIP>|<CZIP>"_s), shown + u'|' + shown);
    }
}

TEST_F(ReportMacrosTest, CompanyStateAndPostalCode)
{
    // A plain five-digit code is separated from the state by two blanks, while a code with a
    // trimmed or filled extension gets one blank.
    const QList<std::pair<QString, QString>> cases = {
        {u"75001"_s, u"TX  75001"_s},
        {u"75001-    "_s, u"TX 75001"_s},
        {u"75001-1234"_s, u"TX 75001-1234"_s},
    };
    for (const auto &[postal, shown] : cases) {
        SCOPED_TRACE(postal.toStdString());
        CompanyInformation company = settings()->company();
        company.postalCode = postal;
        settings()->setCompanyInformation(company, CompanyInformation());
        EXPECT_EQ(expanded(u"<$COSTATEZIP>"_s), shown);
    }
}

TEST_F(ReportMacrosTest, WdiCompanyFallsBackToTheCompany)
{
    CompanyInformation company = settings()->company();
    company.phone = u"(214) 555-0100"_s;
    // A mask with no digits counts as empty, so the company fax token gives nothing.
    company.fax = u"(   )   -    "_s;
    CompanyInformation wdi;
    wdi.name = u"Lee Termite"_s;
    wdi.phone = u"(   )   -    "_s;
    // The WDI company sets only its name; its blank phone and postal code masks count as empty, so
    // state, zip and phone come from the main company.
    wdi.postalCode = u"     -    "_s;
    settings()->setCompanyInformation(company, wdi);
    EXPECT_EQ(expanded(u"<$WDICONAME>|<$WDICOSTATE>|<$WDICOZIP>|<$WDICOVOICEFAX>|<$COFAX>"_s),
              u"Lee Termite|TX|75001|Phone: (214) 555-0100|"_s);
}

TEST_F(ReportMacrosTest, InspectorAndIdentificationTokens)
{
    m_sources.inspector.middleInitial = u"B"_s;
    m_sources.inspector.piNumber = u"1234"_s;
    m_sources.inspector.sponsorLastName = u"Sponsor"_s;
    setWork(u"PZip"_s, u"75001-    "_s);
    // Sets all six bits of the identification map so the identification line includes every part.
    changePreferences([](PreferenceSettings &p) { p.reportIDMap = 1 | 2 | 4 | 8 | 16 | 32; });
    EXPECT_EQ(expanded(u"<$INSPNAME>, Lic<$PILICORCERT>|<$SPINSPNAME>|<$SPILICORCERT>|<$WDILICORCERT>"_s),
              u"Ann B Lee, Lic and License Number|Sponsor||License"_s);
    // The zip stored with an empty extension appears trimmed at the end of the identification
    // line.
    EXPECT_EQ(expanded(u"<$RPTID>"_s), u"R-1, John Smith, 1234 Elm St, Dallas, TX 75001"_s);
    EXPECT_EQ(expanded(u"<$PROPADDR>|<PADR1>|<$CADDR>"_s), u"1234 Elm St|1234 Elm St|"_s);
}

TEST_F(ReportMacrosTest, DatesInShortAndLongForm)
{
    // A leap day checks that the stored date is read as stored.
    const QDate reportDate(2024, 2, 29);
    {
        work().first();
        XbRecordEdit record(work(), XbRecordEdit::CurrentRecord);
        work().setDate(work().field(u"ReportDate"_s), reportDate);
        record.commit();
    }
    const QLocale locale;
    // The today value from the sources fills the short and long date tokens; the report date token
    // is short unless ":LONG" is given, and the raw field name also shows the short form.
    EXPECT_EQ(expanded(u"<$SHORTDATE>|<$LONGDATE>|<$REPORTDATE>|<$REPORTDATE:LONG>|<ReportDate>"_s),
              locale.toString(QDate(2024, 3, 9), QLocale::ShortFormat) + u'|'
                  + locale.toString(QDate(2024, 3, 9), QLocale::LongFormat) + u'|'
                  + locale.toString(reportDate, QLocale::ShortFormat) + u'|'
                  + locale.toString(reportDate, QLocale::LongFormat) + u'|'
                  + locale.toString(reportDate, QLocale::ShortFormat));
}

// Values that depend on the layout or on the document being built: the
// TREC system details live in FireCmt lines and mean nothing elsewhere; the
// WDI report names its own inspector.
TEST_F(ReportMacrosTest, LayoutAndDocumentChooseTheSource)
{
    // Foundation and pool construction are read from the lines of this memo, first and second; the
    // third line is missing, so water pressure comes out empty.
    setMemo(u"FireCmt"_s, "Slab\r\nGunite\r\n");
    setMemo(u"FeeNotes"_s, comment(u"Paid in full.\nThank you."_s));
    m_sources.wdiInspector.firstName = u"Walt"_s;
    m_sources.wdiInspector.lastName = u"Termite"_s;
    // The ":2" on the notes token picks the second line of the fee notes.
    const QString source = u"<$FNDTYPE>|<$POOLCONSTRUCTION>|<$WATERPRESSURE>|<$INSPNAME>|<$INSPNOTES:2>"_s;

    m_sources.layout = Layout::TX7A1;
    ReportMacros macros(m_sources);
    // The ReportMacros is built while the layout is TX7A1.
    EXPECT_EQ(expanded(source, &macros), u"Slab|Gunite||Ann Lee|Thank you."_s);
    // After this call the inspector name comes from the WDI inspector instead.
    macros.setWdiDocument(true);
    EXPECT_EQ(expanded(u"<$INSPNAME>"_s, &macros), u"Walt Termite"_s);

    m_sources.layout = Layout::TX;
    // Under TX the system detail tokens have no source and stay as written, while
    // layout-independent tokens still expand.
    EXPECT_EQ(expanded(source), u"<$FNDTYPE>|<$POOLCONSTRUCTION>|<$WATERPRESSURE>|Ann Lee|Thank you."_s);
    // Without a line number the whole notes memo is inserted, paragraphs included.
    EXPECT_EQ(expanded(u"<$INSPNOTES>"_s), u"Paid in full.\nThank you."_s);
}

// A form field of the WDI form keeps its markers and name; tokens typed
// into its result are expanded like any text.
TEST_F(ReportMacrosTest, FormFieldsStayFields)
{
    const auto part = document(u"Client: "_s);
    QTextCursor cursor(part->body());
    cursor.movePosition(QTextCursor::End);
    // The field's shown result holds two tokens; the text after the field holds a token with no
    // value, so it stays as written.
    RichText::insertField(cursor, u"FORMTEXT"_s, u"<$CLIENT> at <PCITY>"_s, u"WDIClient"_s);
    cursor.insertText(u" <WDIApplicant>"_s);
    ReportMacros(m_sources).expand(part->body());
    EXPECT_EQ(RichText::plainText(part->body()).trimmed(), u"Client: John Smith at Dallas <WDIApplicant>"_s);
    // Counts field-start markers to check that expansion inside the result neither drops the field
    // nor splits it into two.
    int starts = 0;
    for (auto it = part->body()->begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (f.intProperty(RichText::FieldMarker) == RichText::FieldStart) {
            ++starts;
            EXPECT_EQ(f.stringProperty(RichText::FieldName), u"WDIClient"_s);
        }
    }
    EXPECT_EQ(starts, 1);
}

// The general-font mark composes a paragraph in the general text font;
// without it the value takes the token's own character format.
TEST_F(ReportMacrosTest, GeneralFontMarkUsesTheGeneralTextFont)
{
    changePreferences([](PreferenceSettings &p) {
        p.generalTextFont = u"Arial"_s;
        p.generalTextFontSize = 12;
        // With these settings the test expects a bold weight, 12 points and the Arial family on
        // marked tokens.
        p.generalTextFontStyle = 2;
    });
    const auto part = document(QString());
    QTextCharFormat tokenFormat;
    tokenFormat.setFontFamilies({u"Times New Roman"_s});
    tokenFormat.setFontPointSize(9);
    // All three tokens take a 9-point Times New Roman format; only the "#" marked ones should take
    // the general font.
    QTextCursor(part->body()).insertText(u"<#$CONAME>|<$CONAME>|<#$RPTID>"_s, tokenFormat);
    ReportMacros(m_sources).expand(part->body());
    // The identification token with "#" expands here to the street address alone.
    ASSERT_EQ(text(part->body()), u"Lee Inspections|Lee Inspections|1234 Elm St"_s);

    auto formatAt = [&](int position) {
        QTextCursor at(part->body());
        // charFormat() reports the character before the cursor, so moving one past the position
        // reads the format of the character at it.
        at.setPosition(position + 1);
        return at.charFormat();
    };
    EXPECT_EQ(formatAt(0).fontFamilies().toStringList(), QStringList {u"Arial"_s});
    EXPECT_EQ(formatAt(0).fontPointSize(), 12);
    EXPECT_EQ(formatAt(0).fontWeight(), QFont::Bold);
    // "Lee Inspections|" is 16 characters long, so position 16 is the first character of the
    // unmarked value, which keeps the token's own format.
    EXPECT_EQ(formatAt(16).fontFamilies().toStringList(), QStringList {u"Times New Roman"_s});
    EXPECT_EQ(formatAt(16).fontPointSize(), 9);
    // Position 32 is the first character of the third value; the test expects 11 points, one less
    // than the 12-point general size.
    EXPECT_EQ(formatAt(32).fontPointSize(), 11); // the identification line: one point smaller
}

// --- worksheet mode, counters, spacing ---------------------------------------

TEST_F(ReportMacrosTest, WorksheetLeavesOutClientDataOnly)
{
    {
        XbTable &realtors = m_run->data.DSet_Realtors;
        TMData::OpenGuard open(m_run->data, realtors);
        XbRecordEdit record(realtors, XbRecordEdit::NewRecord);
        realtors.setText(u"RCode"_s, u"00001"_s);
        realtors.setText(u"Realtor"_s, u"Elm Realty"_s);
        realtors.setText(u"Zipcode"_s, u"75002-    "_s);
        // The realtor's notes hold a token of their own, which is expanded when the notes are
        // inserted.
        realtors.setMemo(realtors.field(u"Notes"_s), comment(u"Call <$BRealtor> first."_s));
        record.commit();
    }
    setWork(u"BRealtor"_s, u"00001"_s);
    // Only the buyer's realtor is set, so the seller's realtor and the buyer's agent give nothing.
    EXPECT_EQ(expanded(u"<$BRNotes>|<$SRealtor>|<$BAgent>"_s), u"Call Elm Realty first.||"_s);
    // Inspected plus deficient gives the first and fourth of the four TX boxes, as the first
    // expectation shows.
    setFlag(u"FndFlg"_s, ReportCatalogue::Inspected | ReportCatalogue::Deficient);
    m_sources.layout = Layout::TX;
    ReportMacros macros(m_sources);
    const QString source = u"<$CLIENT>|<$INSPNAME>|<PADR1>|<$CONAME>|<$BRealtor>|<$BRZip>|<FndFlg>"_s;
    EXPECT_EQ(expanded(source, &macros),
              u"John Smith|Ann Lee|1234 Elm St|Lee Inspections|Elm Realty|75002|"_s + u'\t' + Checked + u'\t'
                  + Empty + u'\t' + Empty + u'\t' + Checked);
    // In worksheet mode the client name, inspector name, property address and check-box marks are
    // blanked, while the company and realtor values stay.
    macros.setWorksheet(true);
    EXPECT_EQ(expanded(source, &macros),
              u"|||Lee Inspections|Elm Realty|75002|"_s + u'\t' + Empty + u'\t' + Empty + u'\t' + Empty
                  + u'\t' + Empty);
}

TEST_F(ReportMacrosTest, CategoriesAndSectionsAreNumbered)
{
    ReportMacros macros(m_sources);
    // Category and section numbering starts from the counters this resets.
    macros.resetCounters();
    QString source;
    for (int i = 0; i < 11; ++i)
        source += u"<$NEXTCAT>,"_s;
    // Categories count in Roman numerals up to X; the eleventh gives an empty value.
    EXPECT_EQ(expanded(source, &macros), u"I,II,III,IV,V,VI,VII,VIII,IX,X,,"_s);
    macros.resetCounters();
    // Each new category restarts section letters at A, so the second category's first section is A
    // again.
    EXPECT_EQ(expanded(u"<$NEXTCAT><$NEXTSECT><$NEXTSECT> <$NEXTCAT><$NEXTSECT>"_s, &macros), u"IAB IIA"_s);
}

// The spacing after a section counts one line less when the comment above
// was empty, as the comment's own last paragraph is missing then.
TEST_F(ReportMacrosTest, SpacingAfterAnEmptyComment)
{
    changePreferences([](PreferenceSettings &p) {
        p.categorySpacing = 2;
        p.sectionSpacing = 3;
    });
    setMemo(u"GradingCmt"_s, comment(u"Graded."_s));
    // The foundation comment is empty, so category spacing 2 gives only one line break after it.
    EXPECT_EQ(expanded(u"<FndCmt>\n<$CatSpacing>"_s), u"\n"_s + Line);
    // The grading comment holds text, so the full section spacing of three line breaks follows it.
    EXPECT_EQ(expanded(u"<GradingCmt>\n<$SectSpacing>"_s), u"Graded.\n"_s + Line + Line + Line);
}

// --- rich insertion ------------------------------------------------------------

TEST_F(ReportMacrosTest, CommentTokensAreExpandedInside)
{
    setMemo(u"FndCmt"_s, comment(u"The house at <$PROPADDR> sits on slab.\nSee <$client>."_s));
    // Tokens inside a memo are expanded as the memo is inserted, in any letter case.
    EXPECT_EQ(expanded(u"<FndCmt>"_s), u"The house at 1234 Elm St sits on slab.\nSee John Smith."_s);
    EXPECT_EQ(expanded(u"A: <FndCmt> end"_s),
              u"A: The house at 1234 Elm St sits on slab.\nSee John Smith. end"_s);
    // The "!" form keeps the memo's closing paragraph break, so the text after the token starts a
    // new paragraph.
    EXPECT_EQ(expanded(u"A: <!FndCmt> end"_s),
              u"A: The house at 1234 Elm St sits on slab.\nSee John Smith.\n end"_s);
}

// A comment that names itself nests only to the depth limit; the deepest
// copy keeps its token as written.
TEST_F(ReportMacrosTest, SelfReferencingCommentStops)
{
    // The memo contains its own token, so each insertion inserts it again until the nesting limit.
    setMemo(u"FndCmt"_s, comment(u"x<FndCmt>"_s));
    const QString result = expanded(u"<FndCmt>"_s);
    EXPECT_TRUE(result.endsWith(u"x<FndCmt>"_s)) << result.toStdString();
    // Eight copies of "x" are inserted before nesting stops, the last still followed by the
    // unexpanded token.
    EXPECT_EQ(result.count(u'x'), 8);
}

TEST_F(ReportMacrosTest, RichInsertionKeepsPicturesTablesAndShiftsIndents)
{
    RichDocument memo;
    {
        QTextCursor cursor(memo.body());
        cursor.insertText(u"Photo: "_s);
        QByteArray png;
        {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A small PNG is built in memory so the picture data survives the memo's round trip
            // through rich text.
            image.save(&buffer, "PNG");
        }
        QTextImageFormat picture;
        // The picture stores its bytes and type as properties; the test later finds it by checking
        // that the PictureData property is not empty.
        picture.setName(RichTextPart::embeddedPictureName(png));
        picture.setProperty(RichText::PictureData, png);
        picture.setProperty(RichText::PictureType, RichText::PngPicture);
        cursor.insertImage(picture);
        cursor.insertBlock();
        QTextBlockFormat indented;
        // The memo's second paragraph has a 20-point indent, which should add to the token
        // paragraph's indent.
        indented.setLeftMargin(20);
        cursor.setBlockFormat(indented);
        cursor.insertText(u"Second"_s);
        cursor.insertBlock(QTextBlockFormat());
        QTextTable *table = cursor.insertTable(2, 2);
        // A token in a table cell checks that expansion also reaches text inside inserted tables.
        table->cellAt(1, 1).firstCursorPosition().insertText(u"<$CLIENT>"_s);
    }
    setMemo(u"FndCmt"_s, memo.toRtf());

    const auto part = document(QString());
    QTextCursor cursor(part->body());
    QTextBlockFormat tokenParagraph;
    // The token paragraph's 30-point indent is the base that inserted paragraphs and tables are
    // shifted by.
    tokenParagraph.setLeftMargin(30);
    cursor.setBlockFormat(tokenParagraph);
    cursor.insertText(u"<FndCmt>"_s);
    ReportMacros macros(m_sources);
    // With the keep mark on, every inserted paragraph outside a table is expected to keep its
    // lines together.
    macros.setKeepMark(true);
    macros.expand(part->body());

    bool picture = false;
    QTextTable *table = nullptr;
    qreal secondMargin = -1;
    for (QTextBlock b = part->body()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            picture =
                picture || (f.isImageFormat() && !f.property(RichText::PictureData).toByteArray().isEmpty());
        }
        if (b.text() == u"Second")
            secondMargin = b.blockFormat().leftMargin();
        if (!table)
            table = QTextCursor(b).currentTable();
        // Only blocks outside tables are checked for the keep-lines-together flag.
        if (!QTextCursor(b).currentTable()) {
            EXPECT_TRUE(RichText::keepLinesTogether(b.blockFormat())) << b.text().toStdString();
        }
    }
    EXPECT_TRUE(picture);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), u"John Smith"_s);
    // The table is shifted by the token paragraph's 30 points.
    EXPECT_EQ(table->format().leftMargin(), 30);
    // The memo's indent of 20 plus the paragraph's 30 gives 50.
    EXPECT_EQ(secondMargin, 50);
}

// $INCRTFFILE reads rich text only: relative names from the data root, full
// paths as written; a file it cannot read is named once per build.
TEST_F(ReportMacrosTest, IncludedRichTextFiles)
{
    const QByteArray rtf = comment(u"Included for <$CLIENT>."_s);
    auto write = [&](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(m_sources.dataRoot + u"/inc.rtf"_s, rtf);
    write(m_dir.filePath(u"outside.rtf"_s), rtf);
    write(m_sources.dataRoot + u"/plain.txt"_s, "not rich text");

    // Records the messages expansion shows instead of displaying them, so the test can count
    // warnings.
    ScriptedResponder responder;
    ReportMacros macros(m_sources);
    EXPECT_EQ(expanded(u"<$INCRTFFILE:inc.rtf>"_s, &macros), u"Included for John Smith."_s);
    // A relative name with a Windows separator is resolved from the data root, reaching the file
    // one level above it.
    EXPECT_EQ(expanded(u"<$INCRTFFILE:..\\outside.rtf>"_s, &macros), u"Included for John Smith."_s);
    EXPECT_EQ(expanded(u"<$INCRTFFILE:"_s + m_dir.filePath(u"outside.rtf"_s) + u'>', &macros),
              u"Included for John Smith."_s);
    EXPECT_TRUE(responder.shown().empty());

    // Covers a missing file, a file that is not rich text, and a name that is a directory.
    const QStringList failing = {u"missing.rtf"_s, u"plain.txt"_s, u"."_s};
    for (const QString &name : failing) {
        SCOPED_TRACE(name.toStdString());
        const QString token = u"<$INCRTFFILE:"_s + name + u'>';
        // Two pages of one build show the same token.
        EXPECT_EQ(expanded(token + token, &macros), token + token);
        EXPECT_EQ(expanded(token, &macros), token);
    }
    // One warning per failing name, three in all, though each was expanded three times.
    ASSERT_EQ(responder.shown().size(), 3u);
    EXPECT_EQ(responder.shown().at(0).kind, MessageService::Warning);
    EXPECT_EQ(
        responder.shown().at(0).text,
        u"$RTFFile directive could not load the file specified, missing.rtf.\n\nReport creation will continue."_s);
    // Resetting the counters starts a new build, so the same missing file is warned about again,
    // making four messages.
    macros.resetCounters();
    expanded(u"<$INCRTFFILE:missing.rtf>"_s, &macros);
    EXPECT_EQ(responder.shown().size(), 4u);
}

TEST_F(ReportMacrosTest, TitlePageBlocks)
{
    // Template 100 is the standard disclaimer and 202 the inspection details used when there is no
    // sponsor.
    m_templates.insert(100, comment(u"Standard disclaimer."_s));
    m_templates.insert(202, comment(u"Details without sponsor for <$CLIENT>."_s));
    ScriptedResponder responder;
    EXPECT_EQ(expanded(u"<$DISCLAIMER>|<$INSPECTIONDETAILS>"_s),
              u"Standard disclaimer.|Details without sponsor for John Smith."_s);
    // A text argument after the colon does not change which details template is used.
    EXPECT_EQ(expanded(u"<$INSPECTIONDETAILS:x>"_s), u"Details without sponsor for John Smith."_s);
    m_sources.inspector.sponsorLastName = u"Boss"_s;
    // With a sponsor set, the details come from template 200, which is not in the hash, so the
    // token stays as written.
    EXPECT_EQ(expanded(u"<$INSPECTIONDETAILS>"_s), u"<$INSPECTIONDETAILS>"_s); // 200 is missing

    m_custom.insert(ReportMacroSources::CustomDisclaimer, comment(u"My own disclaimer."_s));
    m_sources.layout = Layout::TX;
    // With the TX layout a custom disclaimer is used, and one message is shown saying so.
    EXPECT_EQ(expanded(u"<$DISCLAIMER>"_s), u"My own disclaimer."_s);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_TRUE(responder.shown().at(0).text.startsWith(
        u"This report is being generated using a custom disclaimer"_s));
    changePreferences([](PreferenceSettings &p) { p.useCustomDisclaimer = false; });
    // With the preference off the standard template is used again, and no further message is
    // shown.
    EXPECT_EQ(expanded(u"<$DISCLAIMER>"_s), u"Standard disclaimer."_s);
}

// --- check-box rows -------------------------------------------------------------

struct RowCase
{
    const char *name;
    Layout layout;
    int flags;
    bool autoClearNotInspected;
    // One character per box: "x" for marked, "_" for empty; each box is preceded by a tab in the
    // expected text.
    const char *boxes; // x marked, _ empty
};

class CheckBoxRows : public ReportMacrosTest, public ::testing::WithParamInterface<RowCase>
{
};

TEST_P(CheckBoxRows, BoxesFollowLayoutAndFlags)
{
    const RowCase &c = GetParam();
    using namespace ReportCatalogue;
    // Auto-clear decides whether a row with only "not present" also marks "not inspected", as the
    // two TX not-present cases show.
    changePreferences([&](PreferenceSettings &p) { p.autoClearNotInspected = c.autoClearNotInspected; });
    setFlag(u"WallsFlg"_s, c.flags);
    m_sources.layout = c.layout;
    QString expected;
    for (const char *b = c.boxes; *b; ++b)
        expected += u'\t' + (*b == 'x' ? Checked : Empty);
    EXPECT_EQ(expanded(u"<WallsFlg>"_s), expected) << c.name;
}

using namespace ReportCatalogue;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, CheckBoxRows, ::testing::Values(
    RowCase{"CAN inspected and functional: third box", Layout::CAN, Inspected, true, "x_x___"},
    RowCase{"CAN inspected, deficient, minor repair", Layout::CAN, Inspected | Deficient | MinorRepair, true, "x___x_"},
    RowCase{"TX not present, auto-clear on", Layout::TX, NotPresent, true, "__x_"},
    RowCase{"TX not present, auto-clear off", Layout::TX, NotPresent, false, "_xx_"},
    RowCase{"TX nothing set: not inspected", Layout::TX, 0, true, "_x__"},
    RowCase{"TX7A1 inspected and deficient", Layout::TX7A1, Inspected | Deficient, true, "x__x"},
    RowCase{"XX not present, auto-clear on", Layout::XX, NotPresent, true, "__x__"},
    RowCase{"OK monitored", Layout::OK, Inspected | Monitor, true, "x__x_"},
    RowCase{"AZ deficient, monitored", Layout::AZ, Inspected | Monitor | Deficient, true, "x__xx"}));
// clang-format on

TEST_F(ReportMacrosTest, CheckBoxRowIsOneParagraphOfWingdings)
{
    // The box character is given as a symbol code, which the row is expected to keep as the
    // SymbolCode property.
    changePreferences([](PreferenceSettings &p) { p.systemCheckboxCharacter = QChar(253); });
    setFlag(u"FndFlg"_s, ReportCatalogue::Inspected);
    const auto part = document(u"<fndflg>"_s);
    ReportMacros(m_sources).expand(part->body());
    // The whole row, tabs and boxes, stays in one paragraph.
    ASSERT_EQ(part->body()->blockCount(), 1);
    QTextCursor at(part->body());
    // The row starts with a tab, so the format read at position 2 is that of the first box.
    at.setPosition(2);
    EXPECT_EQ(at.charFormat().property(RichText::SymbolFont).toString(), u"Wingdings"_s);
    EXPECT_EQ(at.charFormat().intProperty(RichText::SymbolCode), 253);
    EXPECT_EQ(at.charFormat().fontPointSize(), 14);
}

// --- the automatic summary -------------------------------------------------------

TEST_F(ReportMacrosTest, LinkedTextTagCollectsOnlyLinkedText)
{
    changePreferences([](PreferenceSettings &p) {
        p.autoSumSysHeadings = false;
        p.autoSumSectHeadings = true;
        // Section headings use style 1, which gives letters, while system headings are turned off.
        p.autoSumSectNumStyle = 1;
    });
    setMemo(u"SrvcEntCmt"_s, comment(u"Panel fine."_s));
    setMemo(u"BranchCmt"_s, comment(u"Outlets fine."_s));
    // Comments without bracketed parts contribute nothing, so the summary of that system is empty.
    EXPECT_EQ(expanded(u"[<$LINKEDTEXT:ES>]"_s), u"[]"_s);

    setMemo(
        u"RoofCvrCmt"_s,
        comment(u"Shingles are worn. [Roof leaks at <$PROPADDR>.]\nNothing else.\n\n[Flashing loose.]"_s));
    setMemo(u"WindowsCmt"_s, comment(u"[Cracked pane.]"_s));
    // Only bracketed text is collected, tokens in it are expanded, each linked part ends its
    // paragraph, and an empty line follows each part.
    EXPECT_EQ(expanded(u"<$LinkedText:SS>"_s),
              u"A. Roof Covering"_s + Line + u"Roof leaks at 1234 Elm St.\n\nFlashing loose.\n\n"_s
                  + u"B. Windows"_s + Line + u"Cracked pane.\n"_s);

    // A missing or unknown system code, or a repair summary with an empty argument, leaves the
    // token as written.
    for (const char *literal : {"<$LINKEDTEXT>", "<$LINKEDTEXT:XY>", "<$INNEEDOFREPAIR:>"}) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(expanded(QLatin1String(literal)), QLatin1String(literal));
    }
}

TEST_F(ReportMacrosTest, InNeedOfRepairAllWithOneDeficientAppliance)
{
    changePreferences([](PreferenceSettings &p) {
        p.autoSumSysHeadings = true;
        p.autoSumSysNumStyle = 2;
        p.autoSumSectHeadings = true;
        p.autoSumSectNumStyle = 3;
        // Section headings are two points smaller than the token's own size.
        p.autoSumSectSizeOffset = -2;
    });
    // Marks every section of every system inspected, so the only section the summary lists is the
    // deficient disposer below.
    for (int category = ReportCatalogue::FirstSystemCategory; category <= ReportCatalogue::LastSystemCategory;
         ++category) {
        for (const ReportCatalogue::Section &s : ReportCatalogue::sections(Layout::XX, category))
            setFlag(s.flagField, ReportCatalogue::Inspected);
    }
    setFlag(u"DisposrFlg"_s, ReportCatalogue::Inspected | ReportCatalogue::Deficient);
    setMemo(u"DisposrCmt"_s, comment(u"Jammed."_s));

    const auto part = document(QString());
    QTextCharFormat tag;
    tag.setFontPointSize(12);
    QTextBlockFormat indented;
    indented.setLeftMargin(15);
    QTextCursor cursor(part->body());
    cursor.setBlockFormat(indented);
    // The tag's 12-point size is the base for heading sizes, and the 15-point indent should carry
    // over to the summary's paragraphs.
    cursor.insertText(u"<$InNeedOfRepair:ALL>"_s, tag);
    ReportMacros(m_sources).expand(part->body());

    // System style 2 gives Roman numerals and section style 3 gives Arabic numerals; the section's
    // comment follows its heading on a new line within the same paragraph.
    EXPECT_EQ(text(part->body()), u"I. Appliances\n1. Food Waste Disposer"_s + Line + u"Jammed.\n"_s);
    const QTextBlock heading = part->body()->begin();
    const QTextBlock section = heading.next();
    EXPECT_EQ(heading.begin().fragment().charFormat().fontPointSize(), 12);
    // 12 points minus the offset of 2 gives 10 for the section heading.
    EXPECT_EQ(section.begin().fragment().charFormat().fontPointSize(), 10);
    EXPECT_EQ(section.blockFormat().leftMargin(), 15);
    EXPECT_TRUE(RichText::keepLinesTogether(section.blockFormat()));
}

} // namespace
