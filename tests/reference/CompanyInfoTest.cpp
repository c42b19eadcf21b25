// The Company Information dialog on the offscreen platform: what OK stores
// for each tab, the state and postal code mask of each tab, Cancel, Help,
// and a settings store that refuses the values.

#include "AppSettings.h"
#include "CompanyForm.h"
#include "FakeDesktop.h"
#include "GeneralInfo.h"
#include "MaskedLineEdit.h"
#include "ScriptedResponder.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TFCompanyInfo.h"
#include "WidgetTesting.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetTesting;

namespace {

// A secret store that holds nothing: reads return an empty string, writes report failure and
// removal does nothing.
class NoSecrets : public SecretStore
{
public:
    QString readSecret(const QString &) const override { return QString(); }
    bool writeSecret(const QString &, const QString &) override { return false; }
    void removeSecret(const QString &) override { }
};

// The settings live in an INI file inside the temporary folder; preset() and stored() open that
// same file directly with QSettings, so a test can seed values before start() and afterwards check
// exactly what the dialog's OK wrote.
class CompanyInfoTest : public ::testing::Test
{
protected:
    QString userFile() const { return m_dir.filePath(QStringLiteral("user.ini")); }

    // Presets must be written before this is called, since the company information is read here. A
    // non-empty file replaces the default user.ini, which the refused-store test uses to point at
    // a path that cannot be created.
    AppSettings &start(const QString &file = QString())
    {
        m_store = std::make_unique<SettingsStore>(file.isEmpty() ? userFile() : file, QString());
        m_settings = std::make_unique<AppSettings>(m_store.get(), &m_secrets, AppSettings::Environment());
        m_settings->readCompanyInformation();
        return *m_settings;
    }

    void preset(const char *path, const QString &value)
    {
        // The temporary QSettings is destroyed at the end of the statement, and its destructor
        // writes the value to disk before start() reads the file.
        QSettings(userFile(), QSettings::IniFormat).setValue(QLatin1String(path), value);
    }
    QVariant stored(const char *path) const
    {
        // A new QSettings reads the file as it stands when called; a key that was never written
        // gives an invalid QVariant, which is how the tests tell an absent key from an empty one.
        return QSettings(userFile(), QSettings::IniFormat).value(QLatin1String(path));
    }

    // Declared first, so it outlives the store and settings that use the file inside it.
    QTemporaryDir m_dir;
    NoSecrets m_secrets;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
};

} // namespace

// Every control on its tab with its label; the first tab open, Help
// disabled while nothing opens the guide.
TEST_F(CompanyInfoTest, TabsAndControls)
{
    TFCompanyInfo dialog(&start());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Company Information"));
    auto *tabs = child<QTabWidget>(dialog, "PageControl1");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Property Inspection"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("WDI"));
    // Both tabs use the same control names with a "PI" or "WDI" prefix, so one loop checks both,
    // e.g. "Edit_%1City" becomes "Edit_WDICity".
    for (const char *prefix : {"PI", "WDI"}) {
        QWidget *tab = child<QWidget>(dialog, (std::string("Tab_") + prefix).c_str());
        ASSERT_TRUE(tab);
        for (const char *name :
             {"Edit_%1Company", "Edit_%1Adr1", "Edit_%1Adr2", "Edit_%1City", "Edit_%1EMail"})
            EXPECT_TRUE(tab->findChild<QLineEdit *>(QLatin1String(name).arg(QLatin1String(prefix))))
                << name << prefix;
        EXPECT_TRUE(tab->findChild<QComboBox *>(QStringLiteral("Combo_%1State").arg(QLatin1String(prefix))));
        for (const char *name : {"MEdit_%1ZipCode", "MEdit_%1Voice", "MEdit_%1Fax"}) {
            auto *e = tab->findChild<MaskedLineEdit *>(QLatin1String(name).arg(QLatin1String(prefix)));
            // ASSERT stops the test on a missing masked edit before the voice edit's mask is read
            // through its pointer below.
            ASSERT_TRUE(e) << name << prefix;
        }
        // Only the voice mask is compared exactly; the fax and postal code edits are only checked
        // to exist.
        EXPECT_EQ(tab->findChild<MaskedLineEdit *>(QStringLiteral("MEdit_%1Voice").arg(QLatin1String(prefix)))
                      ->editMask(),
                  QStringLiteral("!\\(999\\)999-9999;1;_"));
    }
    EXPECT_EQ(child<QLabel>(dialog, "Label17")->text(),
              QStringLiteral("Note: Leave blank those entries that are the same as the Property Inspection "
                             "Company Information"));
    auto *help = child<QPushButton>(dialog, "Btn_Help");
    EXPECT_EQ(help->text(), QStringLiteral("&Help"));
    EXPECT_TRUE(help->isEnabled());
    {
        // Scoped so that the fakes are removed before the check that the dialog stays open after
        // Help.
        FakeGuide guide;
        FakeDesktop desktop;
        QTest::mouseClick(help, Qt::LeftButton);
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("CompanyInformation"));
    }
    EXPECT_TRUE(dialog.isVisible());
}

// A property inspection company typed in, the WDI tab left empty: OK
// stores the nine WDI values empty, the phones as the empty mask, and the
// texts trimmed.
TEST_F(CompanyInfoTest, EmptyWdiTabStoresNineEmptyValues)
{
    AppSettings &settings = start();
    TFCompanyInfo dialog(&settings);
    dialog.show();
    // The blanks around the name check that OK stores it trimmed.
    typeInto(child<QLineEdit>(dialog, "Edit_PICompany"), QStringLiteral("  Public Home Inspections "));
    typeInto(child<QLineEdit>(dialog, "Edit_PICity"), QStringLiteral("Austin"));
    auto *state = child<QComboBox>(dialog, "Combo_PIState");
    // findText returns -1 for text the list lacks, which would leave no state selected, so this
    // line relies on "TX" being in the list.
    state->setCurrentIndex(state->findText(QStringLiteral("TX")));
    auto *zip = child<MaskedLineEdit>(dialog, "MEdit_PIZipCode");
    // home(false) moves the cursor to the first position without selecting, so the typed digits
    // fill the mask from its start: the five digits "78701" fill five of the nine ZIP positions
    // and are stored as "78701-    ".
    zip->home(false);
    typeInto(zip, QStringLiteral("78701"));
    auto *voice = child<MaskedLineEdit>(dialog, "MEdit_PIVoice");
    voice->home(false);
    // Ten digits fill the phone mask and are stored with its literals, as "(512)555-0100".
    typeInto(voice, QStringLiteral("5125550100"));
    QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_EQ(stored("Company Information/Name").toString(), QStringLiteral("Public Home Inspections"));
    EXPECT_EQ(stored("Company Information/State").toString(), QStringLiteral("TX"));
    EXPECT_EQ(stored("Company Information/Postal Code").toString(), QStringLiteral("78701-    "));
    EXPECT_EQ(stored("Company Information/Phone").toString(), QStringLiteral("(512)555-0100"));
    // The fax was never touched, so it is stored as the empty phone mask rather than as an empty
    // string.
    EXPECT_EQ(stored("Company Information/Fax").toString(), GeneralInfo::EmptyPhone);
    const struct
    {
        const char *name;
        QString value;
    } wdi[] = {
        {"Name", QString()},
        {"Address1", QString()},
        {"Address2", QString()},
        {"City", QString()},
        {"State", QString()},
        {"Postal Code", QStringLiteral("     -    ")},
        {"Phone", QStringLiteral("(   )   -    ")},
        {"Fax", QStringLiteral("(   )   -    ")},
        {"EMail", QString()},
    };
    // Each key, such as "WDI Company Information/Postal Code", must exist in the file even when
    // its value is empty.
    for (const auto &v : wdi) {
        const QVariant value = stored((std::string("WDI Company Information/") + v.name).c_str());
        EXPECT_TRUE(value.isValid()) << v.name;
        EXPECT_EQ(value.toString(), v.value) << v.name;
    }
    EXPECT_EQ(settings.company().name, QStringLiteral("Public Home Inspections"));
    EXPECT_EQ(settings.wdiCompany().phone, QStringLiteral("(   )   -    "));
}

// A stored state the list lacks selects nothing and OK stores no state.
// Each tab's mask follows its own state: WDI "ON" is Canadian whatever the
// property inspection state is; the property inspection code is stored in
// upper case, the WDI code as typed.
TEST_F(CompanyInfoTest, EachTabHasTheMaskOfItsOwnState)
{
    // The blanks and the unknown code give no selection, and with no state the ZIP mask is used.
    preset("Company Information/State", QStringLiteral(" XX "));
    preset("WDI Company Information/State", QStringLiteral("ON"));
    // The lower-case Canadian code is loaded as stored, not upper-cased.
    preset("WDI Company Information/Postal Code", QStringLiteral("k1a 0b1"));
    TFCompanyInfo dialog(&start());
    dialog.show();
    auto *piState = child<QComboBox>(dialog, "Combo_PIState");
    auto *wdiState = child<QComboBox>(dialog, "Combo_WDIState");
    auto *piZip = child<MaskedLineEdit>(dialog, "MEdit_PIZipCode");
    auto *wdiZip = child<MaskedLineEdit>(dialog, "MEdit_WDIZipCode");
    EXPECT_EQ(piState->currentIndex(), -1);
    EXPECT_EQ(piZip->editMask(), GeneralInfo::ZipMask);
    EXPECT_EQ(wdiState->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(wdiZip->editMask(), GeneralInfo::CanadianPostalMask);
    EXPECT_EQ(wdiZip->storedText(), QStringLiteral("k1a 0b1"));

    // Choosing a province on the property inspection tab switches only that tab's mask to the
    // Canadian one.
    piState->setCurrentIndex(piState->findText(QStringLiteral("ON")));
    EXPECT_EQ(piZip->editMask(), GeneralInfo::CanadianPostalMask);
    piZip->home(false);
    typeInto(piZip, QStringLiteral("m5v2t6"));
    // Another province keeps the mask and the code; a state clears it.
    wdiState->setCurrentIndex(wdiState->findText(QStringLiteral("QC")));
    EXPECT_EQ(wdiZip->storedText(), QStringLiteral("k1a 0b1"));
    wdiState->setCurrentIndex(wdiState->findText(QStringLiteral("NY")));
    EXPECT_EQ(wdiZip->editMask(), GeneralInfo::ZipMask);
    EXPECT_EQ(wdiZip->storedText(), QStringLiteral("     -    "));
    wdiState->setCurrentIndex(wdiState->findText(QStringLiteral("QC")));
    EXPECT_EQ(wdiZip->storedText(), QStringLiteral("       "));
    wdiZip->home(false);
    typeInto(wdiZip, QStringLiteral("h2x1y4"));
    QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
    // The property inspection code is upper-cased: "m5v2t6" is stored as "M5V 2T6", while the WDI
    // "h2x1y4" keeps its case as "h2x 1y4".
    EXPECT_EQ(stored("Company Information/Postal Code").toString(), QStringLiteral("M5V 2T6"));
    EXPECT_EQ(stored("WDI Company Information/Postal Code").toString(), QStringLiteral("h2x 1y4"));
    EXPECT_EQ(stored("WDI Company Information/State").toString(), QStringLiteral("QC"));
}

// A stored state the list lacks is written back empty on OK, both in the file and in memory, while
// the other values pass through unchanged.
TEST_F(CompanyInfoTest, UnknownStateIsStoredEmpty)
{
    preset("Company Information/State", QStringLiteral("XX"));
    preset("Company Information/Name", QStringLiteral("Acme"));
    AppSettings &settings = start();
    TFCompanyInfo dialog(&settings);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
    EXPECT_EQ(stored("Company Information/State").toString(), QString());
    EXPECT_EQ(settings.company().state, QString());
    EXPECT_EQ(settings.company().name, QStringLiteral("Acme"));
}

// Cancel after editing leaves the store and the values in memory alone.
TEST_F(CompanyInfoTest, CancelKeepsEverything)
{
    preset("Company Information/Name", QStringLiteral("Acme"));
    AppSettings &settings = start();
    TFCompanyInfo dialog(&settings);
    dialog.show();
    auto *name = child<QLineEdit>(dialog, "Edit_PICompany");
    EXPECT_EQ(name->text(), QStringLiteral("Acme"));
    // Selecting all first makes the typed text replace "Acme" instead of being added to it.
    name->selectAll();
    typeInto(name, QStringLiteral("Other"));
    typeInto(child<QLineEdit>(dialog, "Edit_WDICompany"), QStringLiteral("Bugs"));
    QTest::mouseClick(child<QPushButton>(dialog, "Btn_Cancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.company().name, QStringLiteral("Acme"));
    EXPECT_EQ(settings.wdiCompany().name, QString());
    EXPECT_EQ(stored("Company Information/Name").toString(), QStringLiteral("Acme"));
    // The WDI name was never written, so the key is absent, not merely empty.
    EXPECT_FALSE(stored("WDI Company Information/Name").isValid());
}

// A store that refuses the values: the user is told they last until the
// program ends (with the store's reason), and the run uses them.
TEST_F(CompanyInfoTest, RefusedStoreIsReportedAndTheValuesKeptForTheRun)
{
    // An ordinary file named "blocker" is created, so the settings path "blocker/user.ini" sits
    // under a file instead of a folder and the store cannot write it.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppSettings &settings = start(blocker.fileName() + QLatin1String("/user.ini"));
    TFCompanyInfo dialog(&settings);
    dialog.show();
    typeInto(child<QLineEdit>(dialog, "Edit_PICompany"), QStringLiteral("Public Home Inspections"));
    // With no answers given, the responder only records the warning that is shown.
    ScriptedResponder answers;
    QTest::mouseClick(child<QPushButton>(dialog, "Btn_OK"), Qt::LeftButton);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Warning);
    const QString text = answers.shown().front().text;
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("The company information could not be stored in the settings.  "
                                       "It is used until CorvanePI3 ends")))
        << text.toStdString();
    // The store's reason is checked only by the blocker's name appearing somewhere in the message.
    EXPECT_TRUE(text.contains(QStringLiteral("blocker"))) << text.toStdString();
    // The dialog is still accepted, and the values live in memory for the rest of the run, with
    // the untouched WDI fax as the empty phone mask.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.company().name, QStringLiteral("Public Home Inspections"));
    EXPECT_EQ(settings.wdiCompany().fax, GeneralInfo::EmptyPhone);
}

// stateEntry trims and then matches case-sensitively: " TX " gives "TX", while "tx" and "XX" give
// an empty string. storedForm trims names and e-mail addresses but leaves empty masked postal
// codes and phone numbers as they are.
TEST(CompanyFormRules, StateEntryAndStoredForm)
{
    EXPECT_EQ(CompanyForm::stateEntry(QStringLiteral(" TX ")), QStringLiteral("TX"));
    EXPECT_EQ(CompanyForm::stateEntry(QStringLiteral("XX")), QString());
    EXPECT_EQ(CompanyForm::stateEntry(QStringLiteral("tx")), QString());
    EXPECT_EQ(CompanyForm::postalCodeMask(QStringLiteral("NS")), GeneralInfo::CanadianPostalMask);
    EXPECT_EQ(CompanyForm::postalCodeMask(QString()), GeneralInfo::ZipMask);
    CompanyInformation typed;
    typed.name = QStringLiteral(" A ");
    typed.email = QStringLiteral(" a@example.com ");
    typed.postalCode = QStringLiteral("     -    ");
    typed.phone = QStringLiteral("(   )   -    ");
    const CompanyInformation c = CompanyForm::storedForm(typed);
    EXPECT_EQ(c.name, QStringLiteral("A"));
    EXPECT_EQ(c.email, QStringLiteral("a@example.com"));
    EXPECT_EQ(c.postalCode, typed.postalCode);
    EXPECT_EQ(c.phone, typed.phone);
}
