// The "Inspection (Date/Fees)" and "Real Estate Company/Agent Details"
// pages in the main window: services ticked, totals and tax, the history
// saved with the report, payment, and the companies and agents chosen and
// edited from the page.

#include "AppSettings.h"
#include "InspectionServices.h"
#include "PaymentPageBox.h"
#include "RealtorPageBox.h"
#include "RealtorRecords.h"
#include "ReportWindowFixture.h"
#include "ScriptedResponder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace InspectionServices;

namespace {

constexpr int FeesNode = 3;
constexpr int RealtorsNode = 4;

QString money(double amount)
{
    return QLocale().toCurrencyString(amount);
}

// Runs `answer` on the modal window of that name once it is shown.
void whenModal(const char *name, std::function<void(QDialog *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, answer] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!modal || modal->objectName() != QLatin1String(name))
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

class FeesPageTest : public ReportWindowTest
{
protected:
    // "REPORTNO/CODE/cost" of every history row, in table order.
    QStringList historyRows()
    {
        XbTable &h = m_data.DSet_ServiceHistory;
        TMData::OpenGuard open(m_data, h);
        TMData::TagGuard guard(h);
        h.setIndexTag(QString());
        QStringList rows;
        for (h.first(); !h.isEof(); h.next())
            rows << h.text(QStringLiteral("ReportNo")).trimmed() + QLatin1Char('/')
                    + h.text(QStringLiteral("InspCode")).trimmed() + QLatin1Char('/')
                    + QString::number(h.number(h.field(QStringLiteral("InspCost"))));
        return rows;
    }

    void setPrice(const QString &code, qint64 cost)
    {
        for (Service s : loadServiceList(m_data)) {
            if (s.code == code) {
                s.cost = cost;
                ASSERT_TRUE(updateService(m_data, s));
            }
        }
    }

    static QStringList panels(const TFPropInspMain &w)
    {
        return {find<QLabel>(w, "Panel_PSSubTotal")->text(), find<QLabel>(w, "Panel_PSTax")->text(),
                find<QLabel>(w, "Panel_PSTotal")->text()};
    }

    static void tick(QListWidget *list, int row, bool on)
    {
        list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    static QList<bool> ticks(const QListWidget *list)
    {
        QList<bool> t;
        for (int i = 0; i < list->count(); ++i)
            t << (list->item(i)->checkState() == Qt::Checked);
        return t;
    }

    static void setTaxRate(TFPropInspMain &w, const QString &text)
    {
        whenModal("FTaxRate", [text](QDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("Edit_TaxRate"))->setText(text);
            dialog->findChild<QPushButton *>(QStringLiteral("Btn_OK"))->click();
        });
        find<QPushButton>(w, "Btn_TaxRate")->click();
    }
};

} // namespace

// Ticking gives the totals; saving writes the history; unticking and
// saving deletes a row, ticking again adds it at the current master price;
// a master price moves the totals but not a stored cost.  Payment and tax
// come back with the report.
TEST_F(FeesPageTest, ServicesTotalsAndHistory)
{
    auto w = startWindow();
    addService(m_data, QStringLiteral("Home inspection"), 3000000, true); // 00001
    addService(m_data, QStringLiteral("Radon test"), 500000, false); // 00002
    addReport(QStringLiteral("100"), smith);
    open(*w, QStringLiteral("100"));
    clickNode(*w, FeesNode);
    EXPECT_TRUE(find<QScrollArea>(*w, "ScrollBox_GIPayment")->isVisibleTo(w.get()));
    auto *list = find<QListWidget>(*w, "CheckList_PSInspections");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Home inspection (") + money(300) + QLatin1Char(')'));
    EXPECT_EQ(iconOf(*w, FeesNode), 8);

    setTaxRate(*w, QStringLiteral("0.0825"));
    EXPECT_EQ(find<QPushButton>(*w, "Btn_TaxRate")->text(), QStringLiteral("Tax (8.250%)..."));
    tick(list, 0, true);
    tick(list, 1, true);
    EXPECT_EQ(panels(*w), (QStringList {money(350), money(24.75), money(374.75)}));
    EXPECT_EQ(iconOf(*w, FeesNode), 9);
    EXPECT_NEAR(w->settings()->notes().currentTaxRate, 0.0825, 1e-7);

    find<QComboBox>(*w, "Combo_PayType")->setCurrentIndex(7);
    typeInto(find<QLineEdit>(*w, "Edit_PayInfo"), QStringLiteral("Card 1234"));
    w->action(QStringLiteral("SaveButton"))->trigger();
    EXPECT_EQ(historyRows(), (QStringList {QStringLiteral("100/00001/300"), QStringLiteral("100/00002/50")}));
    EXPECT_EQ(stored(QStringLiteral("100"), "FeePayType"), QStringLiteral("7"));
    EXPECT_EQ(stored(QStringLiteral("100"), "FeePayInfo"), QStringLiteral("Card 1234"));
    EXPECT_EQ(stored(QStringLiteral("100"), "FeeLastPay"), QString()); // the empty box: no date
    EXPECT_EQ(stored(QStringLiteral("100"), "ReportDate"), QDate::currentDate().toString(u"yyyyMMdd"));

    // A new master price moves the totals; the stored cost stays.
    setPrice(QStringLiteral("00001"), 3200000);
    open(*w, QStringLiteral("100"));
    clickNode(*w, FeesNode);
    EXPECT_EQ(ticks(list), (QList<bool> {true, true}));
    EXPECT_EQ(panels(*w), (QStringList {money(370), money(26.40), money(396.40)}));
    EXPECT_EQ(find<QComboBox>(*w, "Combo_PayType")->currentText(), QStringLiteral("Visa"));
    EXPECT_EQ(find<QLineEdit>(*w, "Edit_PayInfo")->text(), QStringLiteral("Card 1234"));
    EXPECT_EQ(find<QPushButton>(*w, "Btn_TaxRate")->text(), QStringLiteral("Tax (8.250%)..."));

    tick(list, 1, false);
    EXPECT_TRUE(w->action(QStringLiteral("SaveButton"))->isEnabled());
    w->action(QStringLiteral("SaveButton"))->trigger();
    EXPECT_EQ(historyRows(), (QStringList {QStringLiteral("100/00001/300")}));
    setPrice(QStringLiteral("00002"), 600000);
    open(*w, QStringLiteral("100"));
    clickNode(*w, FeesNode);
    tick(list, 1, true);
    w->action(QStringLiteral("SaveButton"))->trigger();
    EXPECT_EQ(historyRows(), (QStringList {QStringLiteral("100/00001/300"), QStringLiteral("100/00002/60")}));

    // Thrown-away ticks come back as stored.
    tick(list, 0, false);
    w->workspace()->session()->DiscardChanges(true);
    EXPECT_EQ(ticks(list), (QList<bool> {true, true}));
}

// No payment type stores "00" and reopens with the blank item; "99" is
// "Other"; text or a negative number is no selection.
TEST_F(FeesPageTest, PaymentTypeStoredForms)
{
    struct Case
    {
        const char *stored;
        int index;
    } cases[] = {{"00", 0}, {"99", 8}, {"abc", -1}, {"-3", -1}};
    auto w = startWindow();
    for (const Case &c : cases)
        addReport(QLatin1String(c.stored), {{"FeePayType", QLatin1String(c.stored)}});
    for (const Case &c : cases) {
        open(*w, QLatin1String(c.stored));
        clickNode(*w, FeesNode);
        EXPECT_EQ(find<QComboBox>(*w, "Combo_PayType")->currentIndex(), c.index) << c.stored;
    }
    // A save with no selection stores "00".
    typeInto(find<QLineEdit>(*w, "Edit_PayInfo"), QStringLiteral("x"));
    w->action(QStringLiteral("SaveButton"))->trigger();
    EXPECT_EQ(stored(QStringLiteral("-3"), "FeePayType"), QStringLiteral("00"));
}

// A lower-case report number keeps its history; an orphaned row is warned
// of and left out of the totals; deleting a ticked service gives no
// orphan warning and takes it out of the totals.
TEST_F(FeesPageTest, LowerCaseNumberOrphansAndDeletedService)
{
    auto w = startWindow();
    addService(m_data, QStringLiteral("Home inspection"), 3000000, true);
    addService(m_data, QStringLiteral("Radon test"), 500000, false);
    addService(m_data, QStringLiteral("Termite"), 1000000, false);
    writeServiceHistory(m_data, padded(QStringLiteral("abc")), loadServiceList(m_data), {true, true, true});
    deleteService(m_data, QStringLiteral("00003"));
    addReport(QStringLiteral("abc"), smith);
    {
        ScriptedResponder answers;
        open(*w, QStringLiteral("abc"));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Warning);
        EXPECT_TRUE(answers.shown().front().text.startsWith(
            QStringLiteral("Report #abc contains inspection code 00003 for the amount of ") + money(100)));
    }
    clickNode(*w, FeesNode);
    auto *list = find<QListWidget>(*w, "CheckList_PSInspections");
    EXPECT_EQ(ticks(list), (QList<bool> {true, true}));
    EXPECT_EQ(panels(*w).front(), money(350));

    // A change elsewhere and a save keep the history (orphan included).
    typeInto(find<QLineEdit>(*w, "Edit_PayInfo"), QStringLiteral("x"));
    w->action(QStringLiteral("SaveButton"))->trigger();
    EXPECT_EQ(historyRows().size(), 3);

    list->setCurrentRow(1); // "Radon test", ticked and in use
    ScriptedResponder answers({MessageService::Yes});
    find<QPushButton>(*w, "Btn_DelInspService")->click();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Warning);
    EXPECT_TRUE(answers.shown().front().text.startsWith(
        QStringLiteral("The selected Inspection Service is in use by at least one inspection report.")));
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(panels(*w).front(), money(300));
    EXPECT_FALSE(find<QPushButton>(*w, "Btn_DelInspService")->isEnabled());
}

// Add and Edit through the service dialog; an edited price moves the totals.
TEST_F(FeesPageTest, ServiceCommands)
{
    auto w = startWithReport(QStringLiteral("200"), smith);
    clickNode(*w, FeesNode);
    auto *list = find<QListWidget>(*w, "CheckList_PSInspections");
    EXPECT_FALSE(find<QPushButton>(*w, "Btn_EditInspService")->isEnabled());
    whenModal("FEditInspService", [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("Edit_InspDesc"))->setText(QStringLiteral("Pool"));
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("CurrencyEdit_Fee"))->setValue(75);
        dialog->findChild<QPushButton *>(QStringLiteral("Btn_OK"))->click();
    });
    find<QPushButton>(*w, "Btn_AddInspService")->click();
    ASSERT_EQ(list->count(), 1);
    tick(list, 0, true);
    EXPECT_EQ(panels(*w).front(), money(75));
    list->setCurrentRow(0);
    whenModal("FEditInspService", [](QDialog *dialog) {
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("CurrencyEdit_Fee"))->setValue(80);
        dialog->findChild<QPushButton *>(QStringLiteral("Btn_OK"))->click();
    });
    find<QPushButton>(*w, "Btn_EditInspService")->click();
    EXPECT_EQ(ticks(list), QList<bool> {true});
    EXPECT_EQ(panels(*w).front(), money(80));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Pool (") + money(80) + QLatin1Char(')'));

    // Not in any saved report: the other question; No keeps the service.
    list->setCurrentRow(0);
    ScriptedResponder answers({MessageService::No});
    find<QPushButton>(*w, "Btn_DelInspService")->click();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Confirmation);
    EXPECT_EQ(
        answers.shown().front().text,
        QStringLiteral("The selected Inspection Service is not in use and can be safely deleted.  Are you "
                       "sure you want to delete the selected inspection service?"));
    EXPECT_EQ(list->count(), 1);
}

namespace {

class RealtorPageTest : public ReportWindowTest
{
protected:
    QString addCompany(const char *name, const char *city, const char *state, const char *zip)
    {
        RealtorRecords::Realtor r;
        r.name = QLatin1String(name);
        r.address1 = QStringLiteral("1 Main St");
        r.city = QLatin1String(city);
        r.state = QLatin1String(state);
        r.zipCode = QLatin1String(zip);
        r.phone = QStringLiteral("(214)555-0100");
        r.fax = QStringLiteral("(   )   -    ");
        return RealtorRecords::saveRealtor(m_data, r);
    }
    QString addAgent(const char *name)
    {
        RealtorRecords::Agent a;
        a.name = QLatin1String(name);
        a.cellular = QStringLiteral("(214)555-0199");
        return RealtorRecords::saveAgent(m_data, a);
    }
};

} // namespace

// The stored codes choose the combos and fill the summaries; " <none>"
// stores a blank; a dangling code chooses nothing and is gone after a save.
TEST_F(RealtorPageTest, CodesSummariesAndNone)
{
    auto w = startWindow();
    const QString acme = addCompany("Acme Realty", "Dallas", "", "75201-    ");
    const QString best = addCompany("Best Homes", "Austin", "TX", "78701-2345");
    const QString pat = addAgent("Pat Jones");
    addReport(QStringLiteral("300"),
              {{"BRealtor", acme}, {"SRealtor", best}, {"BAgent", pat}, {"SAgent", QStringLiteral("00099")}});
    open(*w, QStringLiteral("300"));
    EXPECT_EQ(iconOf(*w, RealtorsNode), 9);
    clickNode(*w, RealtorsNode);
    auto *buyer = find<QComboBox>(*w, "Combo_RDBuyerRealtor");
    EXPECT_EQ(buyer->count(), 3);
    EXPECT_EQ(buyer->itemText(2), QStringLiteral(" <none>"));
    EXPECT_EQ(buyer->currentText(), QStringLiteral("Acme Realty"));
    // No state: the city, two blanks and the zip code, without the dash
    // of a +4 part left empty.
    EXPECT_EQ(find<QTextEdit>(*w, "Memo_RDBuyerRealtor")->toPlainText(),
              QStringLiteral("1 Main St\nDallas  75201\nPhone:\t(214)555-0100"));
    EXPECT_EQ(find<QTextEdit>(*w, "Memo_RDSellerRealtor")->toPlainText(),
              QStringLiteral("1 Main St\nAustin, TX  78701-2345\nPhone:\t(214)555-0100"));
    EXPECT_EQ(find<QTextEdit>(*w, "Memo_RDBuyerAgent")->toPlainText(),
              QStringLiteral("Cellular:\t(214)555-0199"));
    EXPECT_EQ(find<QComboBox>(*w, "Combo_RDSellerAgent")->currentIndex(), -1);

    buyer->setCurrentIndex(buyer->count() - 1);
    EXPECT_EQ(find<QTextEdit>(*w, "Memo_RDBuyerRealtor")->toPlainText(), QString());
    EXPECT_TRUE(w->action(QStringLiteral("SaveButton"))->isEnabled());
    w->action(QStringLiteral("SaveButton"))->trigger();
    EXPECT_EQ(stored(QStringLiteral("300"), "BRealtor"), QString());
    EXPECT_EQ(stored(QStringLiteral("300"), "SRealtor"), best);
    EXPECT_EQ(stored(QStringLiteral("300"), "BAgent"), pat);
    EXPECT_EQ(stored(QStringLiteral("300"), "SAgent"), QString());
}

// The "..." buttons open the editors; a company added there keeps both
// selections, and a renamed one stays chosen wherever its name moved it.
TEST_F(RealtorPageTest, EditorsFromThePage)
{
    auto w = startWindow();
    const QString acme = addCompany("Acme Realty", "Dallas", "TX", "75201-    ");
    const QString best = addCompany("Best Homes", "Austin", "TX", "78701-2345");
    addReport(QStringLiteral("310"), {{"BRealtor", acme}, {"SRealtor", best}});
    open(*w, QStringLiteral("310"));
    clickNode(*w, RealtorsNode);
    auto *buyer = find<QComboBox>(*w, "Combo_RDBuyerRealtor");
    auto *seller = find<QComboBox>(*w, "Combo_RDSellerRealtor");

    whenModal("FEditRealtor", [](QDialog *editor) {
        editor->findChild<QPushButton *>(QStringLiteral("Btn_New"))->click();
        auto *name = editor->findChild<QLineEdit *>(QStringLiteral("Edit_Realtor"));
        name->setText(QStringLiteral("Aardvark Realty"));
        editor->findChild<QPushButton *>(QStringLiteral("Btn_Save"))->click();
        editor->findChild<QPushButton *>(QStringLiteral("Btn_Close"))->click();
    });
    find<QToolButton>(*w, "Btn_EditRealtorDBBuyer")->click();
    EXPECT_EQ(buyer->count(), 4);
    EXPECT_EQ(buyer->itemText(0), QStringLiteral("Aardvark Realty"));
    EXPECT_EQ(buyer->currentText(), QStringLiteral("Acme Realty"));
    EXPECT_EQ(seller->currentText(), QStringLiteral("Best Homes"));
    EXPECT_FALSE(w->action(QStringLiteral("SaveButton"))->isEnabled());

    // The editor opens on the buyer's company; renamed, it moves to the end.
    whenModal("FEditRealtor", [](QDialog *editor) {
        auto *name = editor->findChild<QLineEdit *>(QStringLiteral("Edit_Realtor"));
        EXPECT_EQ(name->text(), QStringLiteral("Acme Realty"));
        name->setText(QStringLiteral("Zenith Realty"));
        ScriptedResponder answers({MessageService::Yes});
        editor->findChild<QPushButton *>(QStringLiteral("Btn_Close"))->click();
        EXPECT_EQ(answers.shown().size(), 1u);
    });
    find<QToolButton>(*w, "Btn_EditRealtorDBBuyer")->click();
    EXPECT_EQ(buyer->itemText(2), QStringLiteral("Zenith Realty"));
    EXPECT_EQ(buyer->currentIndex(), 2);
    EXPECT_EQ(seller->currentText(), QStringLiteral("Best Homes"));
    EXPECT_TRUE(
        find<QTextEdit>(*w, "Memo_RDBuyerRealtor")->toPlainText().startsWith(QStringLiteral("1 Main")));

    // An agent added from the seller's button.
    whenModal("FEditAgent", [](QDialog *editor) {
        editor->findChild<QPushButton *>(QStringLiteral("Btn_New"))->click();
        editor->findChild<QLineEdit *>(QStringLiteral("Edit_Agent"))->setText(QStringLiteral("Lee Park"));
        editor->findChild<QPushButton *>(QStringLiteral("Btn_Save"))->click();
        editor->findChild<QPushButton *>(QStringLiteral("Btn_Close"))->click();
    });
    find<QToolButton>(*w, "Btn_EditAgentDBSeller")->click();
    EXPECT_EQ(find<QComboBox>(*w, "Combo_RDSellerAgent")->itemText(0), QStringLiteral("Lee Park"));
    EXPECT_EQ(find<QComboBox>(*w, "Combo_RDSellerAgent")->currentIndex(), -1);
}
