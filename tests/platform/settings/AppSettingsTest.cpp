/*
 * Tests how AppSettings reads, defaults, corrects and writes its values through a SettingsStore
 * over a user and a machine INI file in a temporary folder, with passwords kept in an in-memory
 * SecretStore. Each call to start() builds a new store and AppSettings over the same files, runs
 * readAll() and syncs, so a second call acts like a restart. preset() and stored() go around
 * AppSettings with raw QSettings on the user file: they plant values before start() and check
 * afterwards what reached the disk. The tests cover written-back defaults, out-of-range integers,
 * older keys, fallbacks, company information and passwords moving into the keyring.
 */
#include "AppSettings.h"
#include "InstalledFonts.h"
#include "SecretStore.h"
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A keyring that remembers in memory, or refuses everything.
class MemorySecrets : public SecretStore
{
public:
    // Defaults to a working keyring; NoKeyringMeansNotRemembered sets m_available to false before
    // start() so that every write is refused.
    explicit MemorySecrets(bool available = true)
        : m_available(available)
    { }
    // An unknown key gives an empty QString, which AppSettings sees as no stored password.
    QString readSecret(const QString &key) const override { return m_secrets.value(key); }
    // When unavailable, the secret is dropped and false is returned, which setPdfCreation passes
    // on as a failure.
    bool writeSecret(const QString &key, const QString &secret) override
    {
        if (m_available)
            m_secrets.insert(key, secret);
        return m_available;
    }
    // Removal works even when writes are refused.
    void removeSecret(const QString &key) override { m_secrets.remove(key); }

    // Public so a test can flip m_available directly.
    QHash<QString, QString> m_secrets;
    bool m_available;
};

class AppSettingsTest : public ::testing::Test
{
protected:
    // Both files live in m_dir and are deleted with it, so each test starts from empty files.
    QString userFile() const { return m_dir.filePath(QStringLiteral("user.ini")); }
    QString machineFile() const { return m_dir.filePath(QStringLiteral("machine.ini")); }

    // The QSettings object is destroyed at the end of this scope and writes the file then, so the
    // value is on disk before start() opens the store.
    void preset(const QString &path, const QVariant &value)
    {
        QSettings raw(userFile(), QSettings::IniFormat);
        raw.setValue(path, value);
    }
    // Reads the file afresh and sees only what has reached the disk; tests call m_store->sync()
    // first after a later write.
    QVariant stored(const QString &path) const
    {
        QSettings raw(userFile(), QSettings::IniFormat);
        return raw.value(path);
    }

    // Reads everything the way the program does at start-up.
    AppSettings &start(bool lightEditorInstalled = false)
    {
        // Replacing the store and the settings over the same files is what lets a second start()
        // check values read back after a restart.
        m_store = std::make_unique<SettingsStore>(userFile(), machineFile());
        AppSettings::Environment env;
        // lastBackupFile's default is built from this folder: "/home/me/Documents/" plus
        // "cpi3_backup.zip".
        env.documentsDir = QStringLiteral("/home/me/Documents/");
        env.lightImageEditorInstalled = lightEditorInstalled;
        m_settings = std::make_unique<AppSettings>(m_store.get(), &m_secrets, env);
        m_settings->readAll();
        // Flushes the defaults that readAll() wrote back, so stored() can see them.
        m_store->sync();
        return *m_settings;
    }

    // Declared first, so it is destroyed last, after the settings and the store that use its
    // files.
    QTemporaryDir m_dir;
    MemorySecrets m_secrets;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
};

} // namespace

// A fresh profile gets its defaults; the integer and boolean ones are
// written back, the strings and floating values are not, so a later change
// of a string default reaches users who never set it.
TEST_F(AppSettingsTest, FreshProfileWritesIntegersAndBooleansOnly)
{
    AppSettings &s = start();
    EXPECT_EQ(s.notes().zoomLevel, 100);
    EXPECT_EQ(s.notes().treeViewWidth, 145);
    EXPECT_EQ(s.notes().lastBackupFile, QStringLiteral("/home/me/Documents/cpi3_backup.zip"));
    EXPECT_EQ(s.preferences().reportNumberFormat, QStringLiteral("iiiyyyymmdd-00"));
    EXPECT_EQ(s.preferences().commentCheckboxCharacter, QChar(0xFE));
    // 8640 twips is 6 inches at 1440 twips per inch.
    EXPECT_EQ(s.preferences().defaultImageWidthCPTwips(), 8640);

    // These integer and boolean keys must be on disk after the first start.
    for (const char *written : {"Notes/ZoomLevel", "Notes/SavePending", "Notes/ClientsWithNewData",
                                "Notes/NewBulletChar", "Preferences/PageBreak", "Preferences/SplitSections",
                                "Preferences/LockedTextDisplayColor", "Preferences/CollateStyle"})
        EXPECT_TRUE(stored(QLatin1String(written)).isValid()) << written;
    // String, floating and company keys stay unwritten, so only their in-code defaults apply.
    for (const char *absent :
         {"Notes/LastReportNumberAccessed", "Notes/Current Inspector", "Notes/CurrentTaxRate",
          "Notes/LastBackupFile", "Preferences/ReportNumberFormat", "Preferences/Comment Font",
          "Preferences/DefaultImageWidth", "Company Information/Name"})
        EXPECT_FALSE(stored(QLatin1String(absent)).isValid()) << absent;
    // The boolean default false is written as 0.
    EXPECT_EQ(stored(QStringLiteral("Notes/SavePending")).toInt(), 0);
}

// One row: the INI key, the integer planted there, and the value AppSettings must expose.
struct ForcedCase
{
    const char *path;
    int stored;
    int expected;
};

class ForcedValues : public AppSettingsTest, public ::testing::WithParamInterface<ForcedCase>
{
};

TEST_P(ForcedValues, StoredValueIsForcedIntoRange)
{
    const ForcedCase c = GetParam();
    preset(QLatin1String(c.path), c.stored);
    const AppSettings &s = start();
    const PreferenceSettings &p = s.preferences();
    const QString path = QLatin1String(c.path);
    // Picks the field that belongs to the key; -999 makes an unlisted key fail the comparison.
    const int actual = path == QLatin1String("Notes/ZoomLevel") ? s.notes().zoomLevel
        : path.endsWith(QLatin1String("AutoSumSectSizeOffset")) ? p.autoSumSectSizeOffset
        : path.endsWith(QLatin1String("PageBreak"))             ? p.pageBreak
        : path.endsWith(QLatin1String("ClientInfoStyle"))       ? p.clientInfoStyle
        : path.endsWith(QLatin1String("AutoSumSysNumStyle"))    ? p.autoSumSysNumStyle
        : path.endsWith(QLatin1String("CategorySpacing"))       ? p.categorySpacing
        : path.endsWith(QLatin1String("AutoScaleJpegQuality"))  ? p.autoScaleJpegQuality
        : path.endsWith(QLatin1String("AutoZoom"))              ? p.autoZoom
                                                                : -999;
    EXPECT_EQ(actual, c.expected) << c.path;
    // Forcing changes what the program uses, not what is stored.
    EXPECT_EQ(stored(path).toInt(), c.stored);
}

// Values inside the accepted range pass unchanged (-4, 11, 215); values outside are replaced, e.g.
// ZoomLevel 5 becomes 100 and ClientInfoStyle 3 becomes 203.
INSTANTIATE_TEST_SUITE_P(, ForcedValues,
                         ::testing::Values(ForcedCase {"Preferences/AutoSumSectSizeOffset", 7, -2},
                                           ForcedCase {"Preferences/AutoSumSectSizeOffset", -4, -4},
                                           ForcedCase {"Preferences/PageBreak", 5, 0},
                                           ForcedCase {"Notes/ZoomLevel", 5, 100},
                                           ForcedCase {"Notes/ZoomLevel", 11, 11},
                                           ForcedCase {"Preferences/ClientInfoStyle", 3, 203},
                                           ForcedCase {"Preferences/ClientInfoStyle", 215, 215},
                                           ForcedCase {"Preferences/AutoSumSysNumStyle", 4, 0},
                                           ForcedCase {"Preferences/CategorySpacing", 0, 1},
                                           ForcedCase {"Preferences/AutoScaleJpegQuality", 11, 4},
                                           ForcedCase {"Preferences/AutoZoom", 3, 0}));

// The older "KeepSectionTogether" picks the page break, and the page break
// picks the default of the split rules.
TEST_F(AppSettingsTest, KeepSectionTogetherChain)
{
    // Only the older key is planted; PageBreak and SplitSections are derived from it.
    preset(QStringLiteral("Preferences/KeepSectionTogether"), 1);
    const PreferenceSettings &p = start().preferences();
    EXPECT_EQ(p.pageBreak, PreferenceSettings::BreakBeforeSection);
    EXPECT_FALSE(p.splitSections);
    EXPECT_TRUE(p.splitParagraphs);
    // BreakBeforeSection is written as 2, and the derived split rule as 0.
    EXPECT_EQ(stored(QStringLiteral("Preferences/PageBreak")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("Preferences/SplitSections")).toInt(), 0);
}

TEST_F(AppSettingsTest, PageBreakBeforeSystemKeepsParagraphsTogether)
{
    // A page break of 1 gives the opposite split defaults to those of 2: sections split,
    // paragraphs kept together.
    preset(QStringLiteral("Preferences/PageBreak"), 1);
    const PreferenceSettings &p = start().preferences();
    EXPECT_FALSE(p.splitParagraphs);
    EXPECT_TRUE(p.splitSections);
}

TEST_F(AppSettingsTest, DependentDefaults)
{
    // A stored 0 here turns into preCheckOption 1, and a stored editor path selects
    // ConfiguredEditor.
    preset(QStringLiteral("Preferences/PreCheckAsInspected"), 0);
    preset(QStringLiteral("Preferences/ImageEditor"), QStringLiteral("/usr/bin/gimp"));
    const PreferenceSettings &p = start().preferences();
    EXPECT_EQ(p.preCheckOption, 1);
    EXPECT_EQ(p.imageEditorChoice, PreferenceSettings::ConfiguredEditor);
}

TEST_F(AppSettingsTest, LightEditorChoiceNeedsTheEditor)
{
    // The same stored choice 1 gives LightEditor only when the environment reports that editor
    // installed, otherwise AssociatedEditor.
    preset(QStringLiteral("Preferences/ImageEditorChoice"), 1);
    EXPECT_EQ(start(false).preferences().imageEditorChoice, PreferenceSettings::AssociatedEditor);
    EXPECT_EQ(start(true).preferences().imageEditorChoice, PreferenceSettings::LightEditor);
}

TEST_F(AppSettingsTest, OldCollateFlagIsConvertedOnce)
{
    preset(QStringLiteral("Preferences/CollateMultipleCopies"), 0);
    EXPECT_EQ(start().preferences().collateStyle, 0);
    // The old key is removed once converted, so a later start cannot convert it again.
    EXPECT_FALSE(stored(QStringLiteral("Preferences/CollateMultipleCopies")).isValid());
    EXPECT_EQ(stored(QStringLiteral("Preferences/CollateStyle")).toInt(), 0);
}

TEST_F(AppSettingsTest, CheckboxCharacterAndFontFallBack)
{
    // An empty character falls back to the default 0xFE; a two-character string keeps only its
    // first character.
    preset(QStringLiteral("Preferences/Comment Checkbox Character"), QString());
    preset(QStringLiteral("Preferences/System Checkbox Character"),
           QString(QString(QChar(0xFD)) + QLatin1Char('x')));
    // A font that is not installed is replaced by InstalledFonts::withFallback of Courier New.
    preset(QStringLiteral("Preferences/Comment Font"), QStringLiteral("No Such Font 9000"));
    const PreferenceSettings &p = start().preferences();
    EXPECT_EQ(p.commentCheckboxCharacter, QChar(0xFE));
    EXPECT_EQ(p.systemCheckboxCharacter, QChar(0xFD));
    EXPECT_EQ(p.commentFont, InstalledFonts::withFallback(QStringLiteral("Courier New")));
    EXPECT_NE(p.commentFont, QStringLiteral("No Such Font 9000"));
}

TEST_F(AppSettingsTest, UserCompanyValuesOverrideMachineWide)
{
    {
        // Scoped so the machine file is written before start() reads it.
        QSettings machine(machineFile(), QSettings::IniFormat);
        machine.setValue(QStringLiteral("Company Information/Name"),
                         QStringLiteral("Head Office Inspections"));
        machine.setValue(QStringLiteral("Company Information/City"), QStringLiteral("Austin"));
        machine.setValue(QStringLiteral("WDI Company Information/Name"), QStringLiteral("Bug Co"));
    }
    // The user's City wins over the machine's; Name and the WDI name come only from the machine
    // file.
    preset(QStringLiteral("Company Information/City"), QStringLiteral("Dallas"));
    const AppSettings &s = start();
    EXPECT_EQ(s.company().name, QStringLiteral("Head Office Inspections"));
    EXPECT_EQ(s.company().city, QStringLiteral("Dallas"));
    EXPECT_EQ(s.wdiCompany().name, QStringLiteral("Bug Co"));
    // A machine-wide value is not copied into the user file.
    EXPECT_FALSE(stored(QStringLiteral("Company Information/Name")).isValid());
}

// Both letterheads are written value by value and read back; empty values
// are written too.
TEST_F(AppSettingsTest, CompanyInformationIsWrittenAndReadBack)
{
    AppSettings &s = start();
    CompanyInformation pi;
    pi.name = QStringLiteral("Public Home Inspections");
    pi.state = QStringLiteral("ON");
    pi.postalCode = QStringLiteral("K1A 0B1");
    pi.phone = QStringLiteral("(613)555-0100");
    CompanyInformation wdi;
    wdi.phone = QStringLiteral("(   )   -    ");
    // Starts non-empty to check that success clears the error.
    QString error = QStringLiteral("left over");
    EXPECT_TRUE(s.setCompanyInformation(pi, wdi, &error));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(stored(QStringLiteral("Company Information/Postal Code")).toString(),
              QStringLiteral("K1A 0B1"));
    EXPECT_EQ(stored(QStringLiteral("WDI Company Information/Phone")).toString(),
              QStringLiteral("(   )   -    "));
    // An empty field is still written, so the key exists.
    EXPECT_TRUE(stored(QStringLiteral("WDI Company Information/EMail")).isValid());
    AppSettings &again = start();
    EXPECT_EQ(again.company().name, pi.name);
    EXPECT_EQ(again.company().state, QStringLiteral("ON"));
    // The WDI name was empty in wdi, so an empty value reads back.
    EXPECT_EQ(again.wdiCompany().name, QString());
}

// A store that refuses the values: all are kept in memory for the run and
// the refusal is reported with the store's file, not lost silently.
TEST_F(AppSettingsTest, RefusedCompanyInformationIsKeptInMemoryAndReported)
{
    // A plain file in the path means the folder for user.ini cannot be created, so every write
    // fails.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + QLatin1String("/user.ini");
    // An empty machine path means there are no machine-wide values.
    SettingsStore store(unwritable, QString());
    AppSettings s(&store, &m_secrets, AppSettings::Environment());
    // Reads only the company groups, not readAll().
    s.readCompanyInformation();
    CompanyInformation pi;
    pi.name = QStringLiteral("Public Home Inspections");
    pi.email = QStringLiteral("office@example.com");
    CompanyInformation wdi;
    wdi.name = QStringLiteral("Public Pest");
    QString error;
    EXPECT_FALSE(s.setCompanyInformation(pi, wdi, &error));
    // The error names the store's file, whose path contains "blocker".
    EXPECT_TRUE(error.contains(QStringLiteral("blocker"))) << error.toStdString();
    // The refused values are still what AppSettings reports for this run.
    EXPECT_EQ(s.company().name, pi.name);
    EXPECT_EQ(s.company().email, pi.email);
    EXPECT_EQ(s.wdiCompany().name, wdi.name);
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

TEST_F(AppSettingsTest, PreferencesWrittenAreReadBack)
{
    // Copies the preferences, changes them and writes them back; the next start() reads them from
    // the file.
    PreferenceSettings p = start().preferences();
    p.reportNumberFormat = QStringLiteral("yyyy-0000");
    p.autoSumSectSizeOffset = 3;
    p.defaultImageWidth = 3.25;
    p.commentCheckboxCharacter = QChar(0xFD);
    m_settings->setPreferences(p);
    const PreferenceSettings &again = start().preferences();
    EXPECT_EQ(again.reportNumberFormat, QStringLiteral("yyyy-0000"));
    EXPECT_EQ(again.autoSumSectSizeOffset, 3);
    EXPECT_DOUBLE_EQ(again.defaultImageWidth, 3.25);
    // 3.25 inches × 1440 = 4680 twips.
    EXPECT_EQ(again.defaultImageWidthTwips(), 4680);
    EXPECT_EQ(again.commentCheckboxCharacter, QChar(0xFD));
}

// An old version may have left a password readable in the settings: it is
// used as it is, and the next write moves it into the keyring.
TEST_F(AppSettingsTest, PlainPasswordIsReadThenMovedToTheKeyring)
{
    // A clear-text owner password as an older version left it.
    preset(QStringLiteral("Notes/PDF Creation/OwnerPswd"), QStringLiteral("legacy"));
    AppSettings &s = start();
    PdfCreationSettings pdf = s.pdfCreation();
    EXPECT_EQ(pdf.ownerPassword, QStringLiteral("legacy"));
    EXPECT_TRUE(pdf.userPassword.isEmpty());
    pdf.userPassword = QStringLiteral("smith");
    EXPECT_TRUE(s.setPdfCreation(pdf));
    m_store->sync();
    // After the write, neither password remains in the file; both now live only in m_secrets.
    EXPECT_FALSE(stored(QStringLiteral("Notes/PDF Creation/OwnerPswd")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("Notes/PDF Creation/UserPswd")).isValid());
    const PdfCreationSettings again = s.pdfCreation();
    EXPECT_EQ(again.ownerPassword, QStringLiteral("legacy"));
    EXPECT_EQ(again.userPassword, QStringLiteral("smith"));
}

// Without a keyring a password is not remembered, and never falls back to
// clear text in the settings.
TEST_F(AppSettingsTest, NoKeyringMeansNotRemembered)
{
    // Set before start() so that the keyring refuses from the first write.
    m_secrets.m_available = false;
    AppSettings &s = start();
    PdfCreationSettings pdf = s.pdfCreation();
    pdf.ownerPassword = QStringLiteral("secret-owner");
    EXPECT_FALSE(s.setPdfCreation(pdf));
    m_store->sync();
    QFile f(userFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused password must not appear anywhere in the file as text.
    EXPECT_FALSE(f.readAll().contains("secret-owner"));
    // Without a keyring, reading gives no password, even within the same run.
    EXPECT_TRUE(s.pdfCreation().ownerPassword.isEmpty());
}

TEST_F(AppSettingsTest, AutoCorrectDictionaryIsRequestedOnce)
{
    // The first take answers true and uses up the request; the second answers false.
    EXPECT_TRUE(start().takeAutoCorrectDictionaryRequest());
    EXPECT_FALSE(m_settings->takeAutoCorrectDictionaryRequest());
    // After a restart the request stays used up, so its state is kept in the files.
    EXPECT_FALSE(start().takeAutoCorrectDictionaryRequest());
}
