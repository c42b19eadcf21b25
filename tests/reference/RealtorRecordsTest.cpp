// The companies and agents as their editors and the realtor page read and
// write them.

#include "RealtorRecords.h"
#include "ReferenceFixture.h"
#include "RichDocument.h"
#include "RichTextPart.h"

using namespace RealtorRecords;

TEST_F(ReferenceTest, CompaniesInNameOrderWithTheirCodes)
{
    // A fresh database has no companies.
    EXPECT_TRUE(entries(m_data, RealtorKind).isEmpty());
    Realtor r;
    r.name = QStringLiteral("Zephyr Homes");
    EXPECT_EQ(saveRealtor(m_data, r), QStringLiteral("00001"));
    r.name = QStringLiteral("Acme Realty");
    // r.code is never set from the returned code, so each save of r with its empty code adds a new
    // entry. Acme Realty is stored here as "00002" and again as "00003" below. Codes follow save
    // order as five digits with leading zeros, while the list follows names.
    EXPECT_EQ(saveRealtor(m_data, r), QStringLiteral("00002"));
    // The same name twice: both list, told apart by their codes.
    EXPECT_EQ(saveRealtor(m_data, r), QStringLiteral("00003"));
    const QList<Entry> list = entries(m_data, RealtorKind);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).name, QStringLiteral("Acme Realty"));
    EXPECT_EQ(list.at(1).name, QStringLiteral("Acme Realty"));
    EXPECT_NE(list.at(0).code, list.at(1).code);
    // Zephyr Homes sorts last by name although it was stored first.
    EXPECT_EQ(list.at(2).code, QStringLiteral("00001"));

    ASSERT_TRUE(deleteEntry(m_data, RealtorKind, QStringLiteral("00002")));
    // A second delete of the same code finds nothing and returns false.
    EXPECT_FALSE(deleteEntry(m_data, RealtorKind, QStringLiteral("00002")));
    EXPECT_FALSE(exists(m_data, RealtorKind, QStringLiteral("00002")));
    EXPECT_EQ(entries(m_data, RealtorKind).size(), 2);
    // A code that is gone is not written again.
    r.code = QStringLiteral("00002");
    EXPECT_EQ(saveRealtor(m_data, r), QString());
}

// Text fields are stored trimmed with one blank, masked fields as shown,
// the state as its code; the notes as RTF.
TEST_F(ReferenceTest, StoredFormsOfACompany)
{
    Realtor r;
    r.name = QStringLiteral("  North Star ");
    r.city = QStringLiteral("Toronto");
    r.state = QStringLiteral("ON");
    r.zipCode = QStringLiteral("M5V 2T6");
    // A phone holding only its mask is stored as "(   )   -", with its trailing blanks trimmed as
    // for the name.
    r.phone = QStringLiteral("(   )   -    ");
    r.fax = QStringLiteral("(416)555-1212");
    RichDocument notes;
    notes.body()->setPlainText(QStringLiteral("Prefers mornings"));
    const QString code = saveRealtor(m_data, r, &notes);
    XbTable &t = m_data.DSet_Realtors;
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "Realtor"), QStringLiteral("North Star"));
    // An address that was never set is stored empty.
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "Address1"), QString());
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "State"), QStringLiteral("ON"));
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "Zipcode"), QStringLiteral("M5V 2T6"));
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "Phone") + QLatin1Char('|'),
              QStringLiteral("(   )   -|"));

    Realtor back;
    RichDocument backNotes;
    ASSERT_TRUE(loadRealtor(m_data, code, &back, &backNotes));
    EXPECT_EQ(back.name, QStringLiteral("North Star"));
    EXPECT_EQ(back.state, QStringLiteral("ON"));
    // Loading gives back the full-width mask, at least 13 characters, so only its left part is
    // compared.
    EXPECT_EQ(back.phone.left(13), QStringLiteral("(   )   -    "));
    EXPECT_EQ(backNotes.body()->toPlainText(), QStringLiteral("Prefers mornings"));
    // An empty notes document clears the memo.
    RichDocument empty;
    saveRealtor(m_data, back, &empty);
    ASSERT_TRUE(loadRealtor(m_data, code, &back, &backNotes));
    EXPECT_TRUE(backNotes.isEmpty());
    // An unknown code loads nothing and returns false; the notes argument may be left out.
    EXPECT_FALSE(loadRealtor(m_data, QStringLiteral("00077"), &back));
}

TEST_F(ReferenceTest, AgentsLikeCompanies)
{
    Agent a;
    a.name = QStringLiteral("Pat Jones");
    a.phone = QStringLiteral("(214)555-0100");
    a.cellular = QStringLiteral("(   )   -    ");
    // The blanks around the address are trimmed both in the table and in the loaded agent.
    a.email = QStringLiteral(" pat@example.com ");
    const QString code = saveAgent(m_data, a);
    EXPECT_EQ(code, QStringLiteral("00001"));
    Agent back;
    ASSERT_TRUE(loadAgent(m_data, code, &back));
    EXPECT_EQ(back.name, QStringLiteral("Pat Jones"));
    EXPECT_EQ(back.email, QStringLiteral("pat@example.com"));
    EXPECT_EQ(storedField(m_data.DSet_Agents, QStringLiteral("ACODE"), code, "email"),
              QStringLiteral("pat@example.com"));
    EXPECT_EQ(entries(m_data, AgentKind).front().name, QStringLiteral("Pat Jones"));
    EXPECT_FALSE(m_data.DSet_Agents.isOpen()); // opened for the call only
}
