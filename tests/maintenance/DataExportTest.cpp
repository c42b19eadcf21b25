// The data export to text on an inspector's database made by a first start:
// the Part's cases as written bytes, the money rules, the look-ups, the file
// left as it was on failure.

#include "DataExport.h"
#include "MaintenanceFixture.h"
#include "XbRecordEdit.h"

#include <QLocale>

namespace {

class DataExportTest : public MaintenanceTest
{
protected:
    // Sets the default locale to US English, so money and dates come out as "$150.00" and
    // "03/05/2026" on any machine; TearDown puts back the system locale.
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Sets fields of the report of that number.
    void setFields(const QString &number, const QList<std::pair<const char *, QVariant>> &fields)
    {
        // Finds the report through the REPORTNO tag with the padded, upper-cased number. A failed
        // search ends only this helper, and the record edit then writes the fields to the current
        // record on commit.
        XbTable &t = data().DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        ASSERT_TRUE(t.findKey(m_run->padded(number).toUpper())) << qPrintable(number);
        XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
        for (const auto &[name, value] : fields)
            t.setValue(QLatin1String(name), value);
        record.commit();
    }

    void addRow(XbTable &t, const QList<std::pair<const char *, QVariant>> &fields)
    {
        // The guard lives until after commit, so it covers the whole new-record edit.
        TMData::OpenGuard open(data(), t);
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        for (const auto &[name, value] : fields)
            t.setValue(QLatin1String(name), value);
        record.commit();
    }

    // Adds a catalogue row holding code, description "Service <code>", cost and taxable flag.
    void addService(const char *code, double cost, bool taxable)
    {
        addRow(data().DSet_InspServices,
               {{"InspCode", QString::fromLatin1(code)},
                {"InspDesc", QString(QStringLiteral("Service ") + QLatin1String(code))},
                {"InspCost", cost},
                {"Taxable", taxable}});
    }

    // Charges a service code to a report. The code need not be in the catalogue, which is how 0009
    // is added below.
    void charge(const QString &number, const char *code, double cost)
    {
        addRow(data().DSet_ServiceHistory,
               {{"ReportNo", m_run->padded(number)},
                {"InspCode", QString::fromLatin1(code)},
                {"InspCost", cost}});
    }

    // Items are numbered from 1 and must lie in 1..ItemCount; item n sets index n-1.
    static QList<bool> ticks(const QList<int> &items)
    {
        QList<bool> ticked(DataExport::ItemCount, false);
        for (int item : items)
            ticked[item - 1] = true;
        return ticked;
    }

    // The line of one report, by the items' numbers in the list (from 1).
    QString lineOf(const QString &number, const QList<int> &items)
    {
        // The exporter reads the report at the table's current position, so the table is placed on
        // that report first.
        XbTable &t = data().DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        EXPECT_TRUE(t.findKey(m_run->padded(number).toUpper()));
        DataExport exporter(data(), ticks(items));
        return exporter.line();
    }

    QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(DataExportTest, TheItemsAreTheSixtyThreeOfTheListInOrder)
{
    const QList<DataExport::Item> &items = DataExport::items();
    ASSERT_EQ(items.size(), 63);
    const std::pair<int, const char *> spots[] = {{1, "ReportNo"},    {2, "ReportDate"},  {21, "CEmail"},
                                                  {28, "$SubTotal"},  {29, "FeeTaxRate"}, {31, "$FeeTotal"},
                                                  {34, "FeePayType"}, {36, "$BRealtor"},  {47, "$BAPager"},
                                                  {48, "$BAFax"},     {52, "$SRAddr2"},   {63, "$SAEMail"}};
    // Numbers count from 1, hence at(number - 1); indices 9 and 62 are items 10 and 63.
    for (const auto &[number, code] : spots)
        EXPECT_EQ(items.at(number - 1).code, QLatin1String(code)) << number;
    EXPECT_EQ(items.at(9).caption, QStringLiteral("Client Address Street number"));
    EXPECT_EQ(items.at(62).caption, QStringLiteral("Seller Real Estate Agent EMail"));
}

TEST_F(DataExportTest, TicksAreStoredOneBitPerItemInEightBytes)
{
    // Item n sets bit (n-1)%8 of byte (n-1)/8, low bit first. Items 1 and 3 give 05 in the first
    // byte, item 9 gives 01 in the second and item 63 gives 40 in the eighth.
    const QByteArray bytes = DataExport::tickBytes(ticks({1, 3, 9, 63}));
    EXPECT_EQ(bytes, QByteArray::fromHex("0501000000000040"));
    EXPECT_EQ(DataExport::ticksFromBytes(bytes), ticks({1, 3, 9, 63}));
    // Absent, or as short as an older program wrote it.
    EXPECT_EQ(DataExport::ticksFromBytes(QByteArray()), ticks({}));
    // A one-byte array ticks only items 1 to 8; here 02 is item 2.
    EXPECT_EQ(DataExport::ticksFromBytes(QByteArray::fromHex("02")), ticks({2}));
}

TEST_F(DataExportTest, TaxIsRoundedPerTaxableServiceWithTheSinglePrecisionRate)
{
    // A stored 0.775 is used as a tenth of itself, while 0.08 and 0.0775 are used as given. Each
    // result is compared as a float.
    struct Case
    {
        double stored;
        float used;
    } rates[] = {{0.775, 0.775f / 10.0f}, {0.08, 0.08f}, {0.0775, 0.0775f}, {0.0, 0.0f}};
    for (const Case &c : rates)
        EXPECT_EQ(DataExport::effectiveTaxRate(c.stored), c.used) << c.stored;
    const float rate = DataExport::effectiveTaxRate(0.775);
    // 0.10 × 0.0775000006 = 0.00775000006: 0.0078 (a double rate gives 0.0077).
    EXPECT_EQ(DataExport::serviceTax(1000, rate), 78);
    // Two charges of 0.10 taxed one at a time give 156 ten-thousandths, but one charge of 0.20
    // gives 155. Rounding each service therefore differs from rounding the sum.
    EXPECT_EQ(DataExport::serviceTax(1000, rate) * 2, 156);
    EXPECT_EQ(DataExport::serviceTax(2000, rate), 155);
    // Halves to even.
    EXPECT_EQ(DataExport::serviceTax(5, 0.5f), 2);
    EXPECT_EQ(DataExport::serviceTax(7, 0.5f), 4);
}

TEST_F(DataExportTest, PaymentTypesReadTheFeesPagesList)
{
    // A stored "0" gives an empty text, while an empty, non-numeric or negative value gives one
    // space. "12" is shown as it is, and " 8 " and "99" give "Other".
    const std::pair<const char *, const char *> cases[] = {{"2", "Check"},   {"0", ""},      {"", " "},
                                                           {"cash", " "},    {"-1", " "},    {"12", "12"},
                                                           {" 8 ", "Other"}, {"99", "Other"}};
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(DataExport::paymentTypeText(QLatin1String(stored)), QLatin1String(shown)) << stored;
}

TEST_F(DataExportTest, ValuesOfTheReportAndItsFees)
{
    // Report 1001 is charged 0001 (100.00, taxable) and 0002 (50.00, not taxable). Report 1002 is
    // charged two taxable 0.10 services and code 0009, which is not in the catalogue.
    m_run->addReport(QStringLiteral("1001"));
    m_run->addReport(QStringLiteral("1002"));
    setFields(QStringLiteral("1001"),
              {{"ReportDate", QDate(2026, 3, 5)},
               {"FeeTaxRate", 0.775},
               {"FeeBal", 150.5},
               {"FeePayType", QStringLiteral("2")},
               {"CCity", QStringLiteral("Montr\u00e9al")},
               {"CAdr2", QStringLiteral("Suite\t4\r\nrear")}});
    setFields(QStringLiteral("1002"), {{"FeeTaxRate", 0.775}});
    addService("0001", 100.0, true);
    addService("0002", 50.0, false);
    addService("0003", 0.10, true);
    charge(QStringLiteral("1001"), "0001", 100.0);
    charge(QStringLiteral("1001"), "0002", 50.0);
    charge(QStringLiteral("1002"), "0003", 0.10);
    charge(QStringLiteral("1002"), "0003", 0.10);
    charge(QStringLiteral("1002"), "0009", 20.0);

    // Fields follow the list's order, whatever order the items are given in: {30, 31, 29} gives
    // rate, tax, total. Here 157.75 is the 150.00 subtotal plus 7.75 tax. In the address, the tab,
    // CR and LF each become a space, so "Suite\t4\r\nrear" becomes "Suite 4  rear". For 1002 the
    // subtotal is 0.10 + 0.10 + 20.00 and the tax is 0.0078 twice, or 0.0156, shown as $0.02. Its
    // unset date is empty and its empty payment type is one space.
    struct Case
    {
        const char *number;
        QList<int> items;
        QString line;
    } cases[] = {
        {"1001", {1, 2, 28}, QStringLiteral("1001\t03/05/2026\t$150.00")},
        // 100.00 taxable at 0.0775: 7.75.
        {"1001", {30, 31, 29}, QStringLiteral("0.775\t$7.75\t$157.75")},
        {"1001", {33, 34, 32}, QStringLiteral("\t150.5\tCheck")},
        {"1001", {13, 12}, QStringLiteral("Suite 4  rear\tMontr\u00e9al")},
        // A code missing from the catalogue adds to the subtotal, not the tax.
        {"1002", {28, 30}, QStringLiteral("$20.20\t$0.02")},
        {"1002", {2, 34}, QStringLiteral("\t ")},
        {"1002", {}, QString()},
    };
    // SCOPED_TRACE names the report in any failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(lineOf(QLatin1String(c.number), c.items), c.line);
    }
}

TEST_F(DataExportTest, RealtorsAndAgentsAreLookedUpByTheReportsCodes)
{
    // Realtor 00001 and agent 00007 exist. Report 1 uses both codes; report 2 uses the agent and
    // seller agent 00404, which has no row; report 3 uses no codes.
    addRow(data().DSet_Realtors,
           {{"RCode", QStringLiteral("00001")},
            {"Realtor", QStringLiteral("Acme Realty")},
            {"Address1", QStringLiteral("1 Main St")},
            {"Address2", QStringLiteral("Floor 2")},
            {"Phone", QStringLiteral("(214) 555-0100")},
            {"Fax", QStringLiteral("(214) 555-0199")}});
    addRow(data().DSet_Agents,
           {{"ACode", QStringLiteral("00007")},
            {"Agent", QStringLiteral("Ann Agent")},
            {"Phone", QStringLiteral("111")},
            {"Cellular", QStringLiteral("222")},
            {"Fax", QStringLiteral("333")},
            {"Pager", QStringLiteral("444")},
            {"email", QStringLiteral("ann@example.com")}});
    for (const char *number : {"1", "2", "3"})
        m_run->addReport(QLatin1String(number));
    setFields(QStringLiteral("1"),
              {{"BAgent", QStringLiteral("00007")}, {"SRealtor", QStringLiteral("00001")}});
    setFields(QStringLiteral("2"),
              {{"BAgent", QStringLiteral("00007")}, {"SAgent", QStringLiteral("00404")}});

    // Twelve items give twelve fields and eleven tabs, as report 3's all-empty line shows.
    const QList<int> agentAndSeller = {44, 45, 46, 47, 48, 49, 50, 52, 56, 57, 58, 59};
    const QString agent = QStringLiteral("Ann Agent\t111\t222\t444\t333\tann@example.com\t");
    EXPECT_EQ(lineOf(QStringLiteral("1"), agentAndSeller),
              agent + QStringLiteral("Acme Realty\tFloor 2\t(214) 555-0100\t(214) 555-0199\t\t"));
    // The same agent again; a seller agent that no longer exists is empty.
    EXPECT_EQ(lineOf(QStringLiteral("2"), agentAndSeller), agent + QStringLiteral("\t\t\t\t\t"));
    EXPECT_EQ(lineOf(QStringLiteral("3"), agentAndSeller), QStringLiteral("\t\t\t\t\t\t\t\t\t\t\t"));
}

TEST_F(DataExportTest, TheFileHasOneLinePerReportInTheTablesCodePage)
{
    // The reports are added as 20 then 10, but the file lists 10 first.
    m_run->addReport(QStringLiteral("20"));
    m_run->addReport(QStringLiteral("10"));
    // The é must be written as the single byte E9, not as UTF-8.
    setFields(QStringLiteral("20"), {{"CLName", QStringLiteral("Ren\u00e9e")}});
    const QString path = m_dir.filePath(QStringLiteral("clients.txt"));
    DataExport exporter(data(), ticks({1, 6}));
    QList<int> seen;
    ASSERT_EQ(exporter.write(path,
                             [&](int done, int total) {
                                 seen << done << total;
                                 return true;
                             }),
              DataExport::Written)
        << qPrintable(exporter.errorText());
    // The literal is split after \xe9 because the hex escape would otherwise take in the following
    // "e".
    EXPECT_EQ(fileBytes(path),
              QByteArray("10\tSmith\r\n20\tRen\xe9"
                         "e\r\n"));
    // The callback is called first with 0 done, then with 1 and 2, each time against a total of 2.
    EXPECT_EQ(seen, QList<int>({0, 2, 1, 2, 2, 2}));
}

TEST_F(DataExportTest, CancelOrFailureLeavesTheOldFile)
{
    m_run->addReport(QStringLiteral("10"));
    const QString path = m_dir.filePath(QStringLiteral("clients.txt"));
    {
        // The block closes the old file before the export writes to it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    DataExport exporter(data(), ticks({1}));
    // A callback that returns false cancels the export, and the old bytes stay.
    EXPECT_EQ(exporter.write(path, [](int, int) { return false; }), DataExport::Cancelled);
    EXPECT_EQ(fileBytes(path), QByteArray("old contents\r\n"));

    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/clients.txt"));
    // Without a callback the write still runs. A missing folder gives Failed and an error naming
    // the path in native separators.
    EXPECT_EQ(exporter.write(missing), DataExport::Failed);
    EXPECT_TRUE(exporter.errorText().contains(QDir::toNativeSeparators(missing)))
        << qPrintable(exporter.errorText());
}

} // namespace
