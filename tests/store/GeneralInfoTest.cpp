// Client and property values: the address split, the name texts of the
// header and the report, and the stored form of the page values.

#include "GeneralInfo.h"
#include "TableSchemas.h"
#include "XbRecordEdit.h"
#include "XbTable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace GeneralInfo;
using namespace Qt::StringLiterals;

// From the cases, a leading token counts as a number only when it is followed by more text. "12B"
// counts, but ordinals such as "21st" and "3rd" do not. Blanks are trimmed and the run between
// number and street collapses.
TEST(GeneralInfo, SplitStreetAddress)
{
    struct Case
    {
        const char *text, *number, *street;
    } cases[] = {
        {"1234 Elm St", "1234", "Elm St"},
        {"21st Avenue South", "", "21st Avenue South"},
        {"Rural Route 5", "", "Rural Route 5"},
        {"12B Main", "12B", "Main"},
        {"  42   Oak Lane ", "42", "Oak Lane"},
        {"1234", "", "1234"},
        {"3rd St", "", "3rd St"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const StreetAddress a = SplitStreetAddress(QLatin1String(c.text));
        EXPECT_EQ(a.number, QLatin1String(c.number)) << c.text;
        EXPECT_EQ(a.street, QLatin1String(c.street)) << c.text;
    }
}

// As the cases fill it, ClientNames holds the company, then first, middle and last names for two
// clients. A middle initial gains a '.', and a second last name that is empty or equal to the
// first is shown once. A company replaces both names.
TEST(GeneralInfo, ClientNames)
{
    struct Case
    {
        ClientNames names;
        const char *joined; // with " & "
        const char *headerText; // caption form
        const char *headerHint;
    } cases[] = {
        {{{}, u"John"_s, u"Q"_s, u"Smith"_s, u"Jane"_s, {}, u"Smith"_s},
         "John Q. & Jane Smith",
         "John Q. && Jane Smith",
         "John Q. & Jane Smith"},
        {{{}, u"John"_s, u"Q"_s, u"Smith"_s, u"Jane"_s, {}, {}},
         "John Q. & Jane Smith",
         "John Q. && Jane Smith",
         "John Q. & Jane Smith"},
        {{{}, u"John"_s, {}, u"Smith"_s, u"Jane"_s, {}, u"Doe"_s},
         "John Smith & Jane Doe",
         "John Smith && Jane Doe",
         "John Smith & Jane Doe"},
        {{{}, u"John"_s, {}, u"Smith"_s, {}, {}, {}}, "John Smith", "John Smith", "John Smith"},
        {{{}, {}, {}, {}, u"Jane"_s, {}, u"Doe"_s}, "Jane Doe", "Jane Doe", "Jane Doe"},
        {{u"ACME"_s, u"John"_s, {}, u"Smith"_s, {}, {}, {}}, "ACME", "ACME", "ACME"},
        {{u"A&B Builders"_s, {}, {}, {}, {}, {}, {}}, "A&B Builders", "A&&B Builders", "A&B Builders"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClientNamesText(c.names, QStringLiteral(" & ")), QLatin1String(c.joined));
        const HeaderText header = clientHeader(c.names);
        EXPECT_EQ(header.text, QLatin1String(c.headerText));
        EXPECT_EQ(header.hint, QLatin1String(c.headerHint));
        // The header text doubles '&' so a Qt label shows it. visibleText undoes this and must
        // give back the hint.
        EXPECT_EQ(visibleText(header.text), QLatin1String(c.headerHint));
    }
    // A report being opened: its names joined by " && ".
    EXPECT_EQ(clientHeader(QStringLiteral("A&B Builders")).text, QStringLiteral("A&&B Builders"));
    // An already doubled "&&" is kept as it is and not doubled again.
    EXPECT_EQ(clientHeader(QStringLiteral("John && Jane Smith")).text, QStringLiteral("John && Jane Smith"));
    EXPECT_EQ(clientHeader(QStringLiteral("John && Jane Smith")).hint, QStringLiteral("John & Jane Smith"));
    EXPECT_EQ(showFirstAmpersand(QStringLiteral("Smith &")), QStringLiteral("Smith &"));

    // City and state join with ", ". Number and street join with a blank, and the empty parts drop
    // out.
    EXPECT_EQ(propertyHeaderText(QString(), QString(), QStringLiteral("Dallas"), QStringLiteral("TX")),
              QStringLiteral("Dallas, TX"));
    EXPECT_EQ(propertyHeaderText(QStringLiteral("12"), QStringLiteral("Main"), QString(), QString()),
              QStringLiteral("12 Main"));
    EXPECT_EQ(propertyPanelText(QStringLiteral(" 12 Main "), QString(), QStringLiteral("ON")),
              QStringLiteral("12 Main, ON"));
    // The mask is chosen by the state code: "ON" gets the Canadian postal mask and "TX" the zip
    // mask.
    EXPECT_EQ(postalCodeMask(QStringLiteral("ON")), CanadianPostalMask);
    EXPECT_EQ(postalCodeMask(QStringLiteral("TX")), ZipMask);
}

// The pages' values through a report record: stored form, split address,
// names for the report.
TEST(GeneralInfo, PagesThroughTheRecord)
{
    QTemporaryDir dir;
    const TableSchema schema = TableSchemas::piReports();
    // Creates an empty report table in the temporary folder from the schema, then opens it.
    XbTable::create(dir.filePath(schema.fileName), schema.fields, schema.tags);
    XbTable t;
    t.setFolder(dir.path());
    t.setTableName(schema.fileName);
    t.open();

    ClientPage client;
    client.firstName1 = QStringLiteral("John");
    client.middleInitial1 = QStringLiteral("q");
    client.lastName1 = QStringLiteral("Smith");
    client.firstName2 = QStringLiteral("Jane");
    client.address1 = QStringLiteral("21st Avenue South");
    client.state = QStringLiteral("ON");
    client.zip = QStringLiteral("K1A 0B1");
    client.phoneDay = EmptyPhone;
    client.phoneFax = QStringLiteral("(214)555-1212");
    PropertyPage property;
    property.address1 = QStringLiteral("1234 Elm St");
    property.state = QStringLiteral("TX");
    {
        // Both pages are written into one new record, and it is committed before the scope ends
        // the edit.
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        storeClientPage(t, client);
        storePropertyPage(t, property);
        record.commit();
    }
    t.first();
    // "21st Avenue South" has no number, so the number field is blank. The property address is
    // split into "1234" and the rest.
    EXPECT_EQ(t.text(QStringLiteral("CAdr1No")).trimmed(), QString());
    EXPECT_EQ(t.text(QStringLiteral("CAdr1Name")).trimmed(), QStringLiteral("21st Avenue South"));
    EXPECT_EQ(t.text(QStringLiteral("PAdr1No")).trimmed(), QStringLiteral("1234"));
    // The lower-case middle initial is stored upper-cased.
    EXPECT_EQ(t.text(QStringLiteral("CMI")), QStringLiteral("Q"));
    // An empty box stores one blank, an empty phone the mask's literals.
    EXPECT_EQ(t.text(QStringLiteral("CCity")).left(1), QStringLiteral(" "));
    EXPECT_EQ(t.text(QStringLiteral("CPhone")).left(EmptyPhone.size()), EmptyPhone);

    const ClientPage loaded = loadClientPage(t);
    EXPECT_EQ(loaded.address1, QStringLiteral("21st Avenue South"));
    EXPECT_EQ(loaded.middleInitial1, QStringLiteral("Q"));
    EXPECT_EQ(loaded.state, QStringLiteral("ON"));
    EXPECT_EQ(loaded.zip, QStringLiteral("K1A 0B1"));
    EXPECT_EQ(loaded.phoneFax, QStringLiteral("(214)555-1212"));
    EXPECT_EQ(loadPropertyPage(t).address1, QStringLiteral("1234 Elm St"));
    EXPECT_FALSE(sameAddress(loaded, loadPropertyPage(t)));

    EXPECT_EQ(PrimaryClientName(t), QStringLiteral("John Q. Smith"));
    // The second client takes the first client's last name when it has none of its own.
    EXPECT_EQ(SecondClientOrCompany(t), QStringLiteral("Jane Smith"));
    EXPECT_EQ(ClientNamesText(t, QStringLiteral(" & ")), QStringLiteral("John Q. & Jane Smith"));
    // The limit for the client's first address line is 50.
    EXPECT_EQ(clientLimits(t).address1, 50);

    // A state that is not one of the codes loads as none.
    {
        // Edits the record already written instead of adding a second one.
        XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
        t.setText(QStringLiteral("PState"), QStringLiteral("ZZ"));
        record.commit();
    }
    EXPECT_TRUE(loadPropertyPage(t).state.isEmpty());
}

TEST(GeneralInfo, PageContent)
{
    ClientPage client;
    client.phoneDay = EmptyPhone;
    client.zip = QStringLiteral("     -");
    // The phone mask's literals and a zip of blanks and a dash count as empty.
    EXPECT_FALSE(hasContent(client, true));
    EXPECT_TRUE(hasContent(client, false)); // notes
    client.phoneDay = QStringLiteral("(214)555-1212");
    EXPECT_TRUE(hasContent(client, true));
    client = ClientPage();
    client.zip = QStringLiteral("K1A");
    // A zip that is only partly filled still counts as content.
    EXPECT_TRUE(hasContent(client, true));

    PropertyPage property;
    EXPECT_FALSE(hasContent(property, true));
    property.city = QStringLiteral("Dallas");
    EXPECT_TRUE(hasContent(property, true));
}
