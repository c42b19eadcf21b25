// The company, agent, service and tax rate windows on the offscreen
// platform: list, selection, the save question, New and Delete, the masks.

#include "AppSettings.h"
#include "GeneralInfo.h"
#include "InspectionServices.h"
#include "MaskedLineEdit.h"
#include "PulldownLists.h"
#include "RealtorRecords.h"
#include "ReferenceFixture.h"
#include "ScriptedResponder.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TFEditAgent.h"
#include "TFEditInspService.h"
#include "TFEditRealtor.h"
#include "TFTaxRate.h"
#include "WidgetTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace RealtorRecords;

using namespace WidgetTesting;

namespace {

// Selecting all first makes the typed text replace the whole content instead of being inserted at
// the cursor. Going through typeInto rather than setText is what the editor counts as an edit, as
// the Save checks after each call show.
void replaceText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    typeInto(edit, text);
}

// A SecretStore that holds nothing: reads give an empty string, writes report failure and removals
// do nothing, so AppSettings in the tax rate test needs no real secret storage.
class NoSecrets : public SecretStore
{
public:
    QString readSecret(const QString &) const override { return QString(); }
    bool writeSecret(const QString &, const QString &) override { return false; }
    void removeSecret(const QString &) override { }
};

class EditorTest : public ReferenceTest
{
protected:
    // Stores a company with only its name set and returns the code saveRealtor gave it. In each
    // test's fresh database the codes run "00001", "00002" and so on in save order.
    QString addCompany(const char *name)
    {
        Realtor r;
        r.name = QLatin1String(name);
        return saveRealtor(m_data, r);
    }
};

} // namespace

// Editing, then choosing another entry asks; Yes saves and shows the entry
// that was clicked, even though the rename moved the saved one past it.
TEST_F(EditorTest, SaveQuestionKeepsTheClickedEntry)
{
    // As these tests use it, the last constructor argument is the row selected on opening. Here 0
    // shows Alpha Realty, first by name; 1 picks the second of two equal names, and -1 picks
    // nothing.
    addCompany("Alpha Realty");
    const QString beta = addCompany("Beta Homes");
    addCompany("Gamma Group");
    TFEditRealtor editor(&m_data, nullptr, QString(), 0);
    editor.show();
    auto *list = child<QListWidget>(editor, "ListBox_Realtors");
    auto *name = child<QLineEdit>(editor, "Edit_Realtor");
    auto *save = child<QPushButton>(editor, "Btn_Save");
    EXPECT_EQ(name->text(), QStringLiteral("Alpha Realty"));
    EXPECT_FALSE(save->isEnabled()); // loading is no edit
    EXPECT_TRUE(child<QPushButton>(editor, "Btn_Delete")->isEnabled());

    // Once saved, Zeta Realty sorts after the others, so the saved entry leaves row 0.
    replaceText(name, QStringLiteral("Zeta Realty"));
    EXPECT_TRUE(save->isEnabled());
    {
        ScriptedResponder answers({MessageService::Yes});
        // Row 1 is Beta Homes when clicked. After the save the list reads Beta, Gamma, Zeta, so
        // the editor must find the clicked entry again by its code, which now puts it at row 0.
        list->setCurrentRow(1); // "Beta Homes"
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(
            answers.shown().front().text,
            QStringLiteral("You have made modifications to the Realtor information, do you want to save "
                           "those changes? "));
    }
    EXPECT_EQ(listed(list),
              (QStringList {QStringLiteral("Beta Homes"), QStringLiteral("Gamma Group"),
                            QStringLiteral("Zeta Realty")}));
    EXPECT_EQ(name->text(), QStringLiteral("Beta Homes"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(editor.currentCode(), beta);
    // Save is off again because the freshly loaded entry has no edits, while wasChanged stays true
    // because a save happened in this session.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(editor.wasChanged());

    // No drops the edits and loads the other entry.
    replaceText(name, QStringLiteral("Beta Changed"));
    {
        // Row 1 is now Gamma Group. With No nothing is written, so the first stored entry is still
        // Beta Homes rather than Beta Changed.
        ScriptedResponder answers({MessageService::No});
        list->setCurrentRow(1);
        EXPECT_EQ(answers.shown().size(), 1u);
    }
    EXPECT_EQ(name->text(), QStringLiteral("Gamma Group"));
    EXPECT_EQ(entries(m_data, RealtorKind).front().name, QStringLiteral("Beta Homes"));
}

// New starts in the company's state; ON takes the Canadian mask, and the
// postal code is stored as typed under it.  Empty phones store the mask.
TEST_F(EditorTest, NewCanadianCompany)
{
    PulldownLists pulldowns;
    // New fills in the state code passed here. With no companies stored nothing can be selected,
    // so the fields start disabled.
    TFEditRealtor editor(&m_data, &pulldowns, QStringLiteral("TX"), 5);
    editor.show();
    auto *name = child<QLineEdit>(editor, "Edit_Realtor");
    EXPECT_FALSE(name->isEnabled()); // nothing selected
    QTest::mouseClick(child<QPushButton>(editor, "Btn_New"), Qt::LeftButton);
    EXPECT_TRUE(name->isEnabled());
    // Delete stays off for a new entry until it has been saved and has a code.
    EXPECT_FALSE(child<QPushButton>(editor, "Btn_Delete")->isEnabled());
    auto *state = child<QComboBox>(editor, "Combo_State");
    EXPECT_EQ(state->currentText(), QStringLiteral("TX"));
    auto *zip = child<MaskedLineEdit>(editor, "MEdit_Zip");
    // TX takes the US zip mask; choosing ON swaps the mask on the same field.
    EXPECT_EQ(zip->editMask(), GeneralInfo::ZipMask);
    typeInto(name, QStringLiteral("Maple Leaf Realty"));
    state->setCurrentIndex(state->findText(QStringLiteral("ON")));
    EXPECT_EQ(zip->editMask(), GeneralInfo::CanadianPostalMask);
    // Moving to the start of the masked field lets the typed characters fill its positions from
    // the first one.
    zip->home(false);
    // The text is typed in lower case and without a blank, yet stored as "M5V 2T6", because the
    // mask shapes the text.
    typeInto(zip, QStringLiteral("m5v2t6"));
    QTest::mouseClick(child<QPushButton>(editor, "Btn_Save"), Qt::LeftButton);
    const QString code = editor.currentCode();
    // The first company saved to an empty table gets "00001".
    ASSERT_EQ(code, QStringLiteral("00001"));
    XbTable &t = m_data.DSet_Realtors;
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "Zipcode"), QStringLiteral("M5V 2T6"));
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "State"), QStringLiteral("ON"));
    // The trailing "|" makes blanks visible. storedField drops trailing blanks, so an untouched
    // phone stores only the mask's literal characters.
    EXPECT_EQ(storedField(t, QStringLiteral("RCODE"), code, "Phone") + QLatin1Char('|'),
              QStringLiteral("(   )   -|"));
    EXPECT_EQ(listed(child<QListWidget>(editor, "ListBox_Realtors")),
              QStringList {QStringLiteral("Maple Leaf Realty")});
    EXPECT_TRUE(child<QPushButton>(editor, "Btn_Delete")->isEnabled());
}

TEST_F(EditorTest, DuplicateNamesAndDelete)
{
    addCompany("Acme Realty");
    const QString second = addCompany("Acme Realty");
    // With equal names both rows stay listed, and row 1 holds the later code, as the check on
    // currentCode shows.
    TFEditRealtor editor(&m_data, nullptr, QString(), 1);
    editor.show();
    auto *list = child<QListWidget>(editor, "ListBox_Realtors");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(editor.currentCode(), second);
    {
        ScriptedResponder answers({MessageService::Yes});
        QTest::mouseClick(child<QPushButton>(editor, "Btn_Delete"), Qt::LeftButton);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().kind, MessageService::Confirmation);
        EXPECT_EQ(
            answers.shown().front().text,
            QStringLiteral("Deleting a Realtor that was previously referenced in a report will cause that "
                           "report to be unable to resolve that Realtor reference.  If you are sure that no "
                           "previous report has referenced this Realtor, then it can be safely deleted.  Are "
                           "you sure you want to delete the selected Realtor?"));
    }
    EXPECT_EQ(list->count(), 1);
    // After a delete nothing is selected and the fields are disabled; the neighbouring entry is
    // not loaded.
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(child<QLineEdit>(editor, "Edit_Realtor")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(editor, "Btn_Delete")->isEnabled());
    EXPECT_FALSE(exists(m_data, RealtorKind, second));
    EXPECT_TRUE(editor.wasChanged());
}

// A code in the list that is gone from the table: the error, and nothing
// selected.
TEST_F(EditorTest, VanishedEntry)
{
    const QString code = addCompany("Acme Realty");
    TFEditRealtor editor(&m_data, nullptr, QString(), -1);
    editor.show();
    // The entry is removed behind the editor after its list was filled, so the list still offers a
    // code the table no longer has.
    deleteEntry(m_data, RealtorKind, code);
    // No scripted answers are given because the error message needs none; the responder only
    // records it.
    ScriptedResponder answers;
    child<QListWidget>(editor, "ListBox_Realtors")->setCurrentRow(0);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().text, QStringLiteral("Could not locate selected Realtor"));
    EXPECT_FALSE(child<QLineEdit>(editor, "Edit_Realtor")->isEnabled());
    EXPECT_EQ(editor.currentCode(), QString());
}

// Closing with edits asks too; the agent editor's own texts.
TEST_F(EditorTest, AgentEditorSavesOnClose)
{
    Agent a;
    a.name = QStringLiteral("Pat Jones");
    const QString code = saveAgent(m_data, a);
    // Row 0 is the only agent stored.
    TFEditAgent editor(&m_data, 0);
    editor.show();
    auto *phone = child<MaskedLineEdit>(editor, "MEdit_PhoneVoice");
    phone->home(false);
    // Ten digits typed into the empty phone mask are stored as "(214)555-0100".
    typeInto(phone, QStringLiteral("2145550100"));
    {
        ScriptedResponder answers({MessageService::Yes});
        // Close with pending edits asks first. Yes saves, then the editor closes and is hidden.
        QTest::mouseClick(child<QPushButton>(editor, "Btn_Close"), Qt::LeftButton);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().text,
                  QStringLiteral("You have made modifications to the Agent information, do you want to save "
                                 "those changes? "));
    }
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(editor.wasChanged());
    XbTable &t = m_data.DSet_Agents;
    EXPECT_EQ(storedField(t, QStringLiteral("ACODE"), code, "Phone"), QStringLiteral("(214)555-0100"));
    EXPECT_EQ(storedField(t, QStringLiteral("ACODE"), code, "Cellular") + QLatin1Char('|'),
              QStringLiteral("(   )   -|"));

    // A second editor opens on the same data. Answering No to the delete question leaves the agent
    // stored.
    TFEditAgent again(&m_data, 0);
    again.show();
    ScriptedResponder answers({MessageService::No});
    QTest::mouseClick(child<QPushButton>(again, "Btn_Delete"), Qt::LeftButton);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(
        answers.shown().front().text,
        QStringLiteral("Deleting an Agent that was previously referenced in a report will cause that report "
                       "to be unable to resolve that Agent reference.  If you are sure that no previous "
                       "report has referenced this Agent, then it can be safely deleted.  Are you sure you "
                       "want to delete the selected Agent?"));
    EXPECT_TRUE(exists(m_data, AgentKind, code));
}

TEST_F(EditorTest, ServiceDialogAddsAndEdits)
{
    {
        // A null service means adding, so the title says so and Taxable starts checked.
        TFEditInspService dialog(&m_data, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Inspection Service"));
        EXPECT_TRUE(child<QCheckBox>(dialog, "CBox_Taxable")->isChecked());
        child<QLineEdit>(dialog, "Edit_InspDesc")->setText(QStringLiteral("Home inspection"));
        child<QDoubleSpinBox>(dialog, "CurrencyEdit_Fee")->setValue(300);
        // OK is called directly, without showing the dialog. It accepts, and code() gives the new
        // entry's code.
        dialog.Btn_OKClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.code(), QStringLiteral("00001"));
    }
    InspectionServices::Service service = InspectionServices::loadServiceList(m_data).front();
    // A fee of 300 is read back as 3000000, ten thousand per unit of the fee.
    EXPECT_EQ(service.cost, 3000000);
    // Passing a service opens it for editing with its fields loaded.
    TFEditInspService dialog(&m_data, &service);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Inspection Service"));
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit_InspDesc")->text(), QStringLiteral("Home inspection"));
    child<QCheckBox>(dialog, "CBox_Taxable")->setChecked(false);
    // The service is removed from the table while the dialog holds it, so OK cannot find it. One
    // error message is shown and the dialog ends rejected, not accepted.
    InspectionServices::deleteService(m_data, service.code);
    ScriptedResponder answers;
    dialog.Btn_OKClick();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(
        answers.shown().front().text,
        QStringLiteral("** Error: Inspection Service not updated because the service could no longer be "
                       "located in the Inspection Services database."));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Unreadable text is explained and the dialog stays open; readable text
// becomes the rate and the setting for new reports.
TEST_F(EditorTest, TaxRateDialog)
{
    // Both settings files live in the fixture's temporary folder.
    SettingsStore store(m_dir.filePath(QStringLiteral("user.ini")),
                        m_dir.filePath(QStringLiteral("machine.ini")));
    NoSecrets secrets;
    AppSettings settings(&store, &secrets, AppSettings::Environment());
    settings.readAll();
    // A rate of 0.0825 is shown as "8.250%", a percentage with three decimals.
    TFTaxRate dialog(0.0825, &settings);
    dialog.show();
    auto *edit = child<QLineEdit>(dialog, "Edit_TaxRate");
    EXPECT_EQ(edit->text(), QStringLiteral("8.250%"));
    // This text cannot be read as a rate. One message is shown, the dialog stays open and rate()
    // keeps 0.0825.
    edit->setText(QStringLiteral("abc"));
    {
        ScriptedResponder answers;
        dialog.Btn_OKClick();
        EXPECT_EQ(answers.shown().size(), 1u);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_DOUBLE_EQ(dialog.rate(), 0.0825);
    edit->setText(QStringLiteral("7.75%"));
    dialog.Btn_OKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // "7.75%" is read with its percent sign. rate() equals 0.0775 after a round trip through
    // float, so the exact comparison is against that rounded value, and the setting is checked
    // only to within 1e-7.
    EXPECT_DOUBLE_EQ(dialog.rate(), double(float(0.0775)));
    EXPECT_NEAR(settings.notes().currentTaxRate, 0.0775, 1e-7);
}
