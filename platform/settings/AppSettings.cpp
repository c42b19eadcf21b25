/*
 * Reads and writes the application's settings through a SettingsStore, grouped under the Notes,
 * Preferences, company and PDF keys. readAll fills the cached company, note and preference
 * structures, and the setters of cached values shown here change the cache and write the store in
 * the same call. Window, export, clone and PDF values are read from the store on each call
 * instead. Stored values pass through range checks and defaults on the way in, and an older
 * collate flag is converted the first time preferences are read. PDF passwords go to the
 * SecretStore when one is given, and any plain-text copy left in the settings is removed on write.
 */
#include "AppSettings.h"

#include "CorvaneError.h"

#include "InstalledFonts.h"
#include "SecretStore.h"
#include "SettingsStore.h"

#include <cmath>

namespace {

// Group names for the store; a backslash separates a subgroup from Notes.
const QString NotesKey = QStringLiteral("Notes");
const QString CloningKey = QStringLiteral("Notes\\Cloning");
const QString PdfKey = QStringLiteral("Notes\\PDF Creation");
const QString PreferencesKey = QStringLiteral("Preferences");
const QString CompanyKey = QStringLiteral("Company Information");
const QString WdiCompanyKey = QStringLiteral("WDI Company Information");

// Used when a stored checkbox character is empty, and as the default for both checkbox settings.
const QChar DefaultCheckboxCharacter(0xFE);

// Keeps value when it lies in [low, high], both ends included, and otherwise returns replacement:
// forced(7, 0, 3, 0) gives 0, forced(3, 0, 3, 0) gives 3.
int forced(int value, int low, int high, int replacement)
{
    return value < low || value > high ? replacement : value;
}

// Only the first character of the stored text is used; an empty text gives the default character.
QChar checkboxCharacter(const QString &stored)
{
    return stored.isEmpty() ? DefaultCheckboxCharacter : stored.at(0);
}

// A machine-wide value, overridden by the user's own.
CompanyInformation readCompany(SettingsStore *store, const QString &key)
{
    // The machine-wide value is read first and passed as the default of the user read, so it shows
    // only where the user has none.
    auto read = [&](const char *name) {
        const QString n = QLatin1String(name);
        return store->readString(key, n, store->readMachineString(key, n, QString()));
    };
    CompanyInformation c;
    c.name = read("Name");
    c.address1 = read("Address1");
    c.address2 = read("Address2");
    c.city = read("City");
    c.state = read("State");
    c.postalCode = read("Postal Code");
    c.phone = read("Phone");
    c.fax = read("Fax");
    c.email = read("EMail");
    return c;
}

// Every value is tried, whatever the store does with the others; the
// first refusal's text is kept.
int writeCompany(SettingsStore *store, const QString &key, const CompanyInformation &c, QString *firstError)
{
    // Counts refused writes of this call only; the count is the return value.
    int refused = 0;
    const auto write = [&](const char *name, const QString &value) {
        try {
            store->writeString(key, QLatin1String(name), value);
        } catch (const CorvaneError &e) {
            // Only the first refusal of this call may set the text, and not when an earlier call
            // already left one, so across both company groups the earliest message wins.
            // Exceptions other than CorvaneError are not caught here.
            if (refused++ == 0 && firstError->isEmpty())
                *firstError = e.fullMessage();
        }
    };
    write("Name", c.name);
    write("Address1", c.address1);
    write("Address2", c.address2);
    write("City", c.city);
    write("State", c.state);
    write("Postal Code", c.postalCode);
    write("Phone", c.phone);
    write("Fax", c.fax);
    write("EMail", c.email);
    return refused;
}

} // namespace

// The stored width, taken as inches, times 1440 twips per inch, rounded to nearest: 6.0 gives
// 8640, 2.5 gives 3600.
int PreferenceSettings::defaultImageWidthCPTwips() const
{
    return int(std::lround(defaultImageWidthCP * 1440.0));
}

// Same conversion for the other width: 2.0 gives 2880.
int PreferenceSettings::defaultImageWidthTwips() const
{
    return int(std::lround(defaultImageWidth * 1440.0));
}

// The low byte is red, the next green, the third blue; higher bits are ignored. 0x102030 gives red
// 0x30, green 0x20, blue 0x10.
QColor PreferenceSettings::colorFromWindows(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Inverse of colorFromWindows: red in the low byte, blue in the third; alpha is dropped.
int PreferenceSettings::colorToWindows(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

AppSettings::AppSettings(SettingsStore *store, SecretStore *secrets, const Environment &environment)
    : m_store(store)
    , m_secrets(secrets)
    , m_environment(environment)
{
    // The store is required; secrets may be null, and the password methods then keep nothing.
    Q_ASSERT(store);
}

// Refreshes the three cached groups from the store; values read on demand are not affected.
void AppSettings::readAll()
{
    readCompanyInformation();
    readNotes();
    readPreferences();
}

QString AppSettings::appDataOverride(const SettingsStore &store)
{
    // Static: needs only a store. Reads AppData at the store's top level, with an empty string
    // when absent.
    return store.readString(QString(), QStringLiteral("AppData"), QString());
}

QString AppSettings::storedCurrentInspector() const
{
    // Reads the store rather than the cached note, so it reflects writes made since readNotes.
    return m_store->readString(NotesKey, QStringLiteral("Current Inspector"), QString());
}

void AppSettings::readCompanyInformation()
{
    // Each group gets its own machine and user lookup; the two share field names under different
    // keys.
    m_company = readCompany(m_store, CompanyKey);
    m_wdiCompany = readCompany(m_store, WdiCompanyKey);
}

void AppSettings::readNotes()
{
    SettingsStore *s = m_store;
    const QString &k = NotesKey;
    NoteSettings &n = m_notes;
    n.lastReportNumberAccessed = s->readString(k, QStringLiteral("LastReportNumberAccessed"), QString());
    n.savePending = s->readBool(k, QStringLiteral("SavePending"), false);
    n.clientsWithNewData = s->readInteger(k, QStringLiteral("ClientsWithNewData"), 0);
    n.treeViewWidth = s->readInteger(k, QStringLiteral("TreeViewWidth"), 145);
    // The default zoom depends on the screen: 100 at 96 dpi, 80 otherwise.
    n.zoomLevel = s->readInteger(k, QStringLiteral("ZoomLevel"), m_environment.screenDpi == 96 ? 100 : 80);
    // A zoom of 10 or less, zero and negatives included, is reset to 100.
    if (n.zoomLevel <= 10)
        n.zoomLevel = 100;
    n.currentTaxRate = s->readFloat(k, QStringLiteral("CurrentTaxRate"), 0.0);
    n.showParagraphAttributes = s->readBool(k, QStringLiteral("ShowParagraphAttributes"), false);
    n.promptForWDITemplate = s->readBool(k, QStringLiteral("PromptForWDITemplate"), true);
    n.setAutoCorrectDictionary = s->readBool(k, QStringLiteral("SetAutoCorrectDictionary"), true);
    // Read as a byte; setNewBullet writes it as an integer.
    n.newBulletChar = s->readByte(k, QStringLiteral("NewBulletChar"), 183);
    n.newBulletFont = s->readString(k, QStringLiteral("NewBulletFont"), QStringLiteral("Symbol"));
    n.currentInspector = s->readString(k, QStringLiteral("Current Inspector"), QString());
    // The default path is documentsDir with the file name appended directly, so documentsDir has
    // to end in a separator; stored and default values are both trimmed.
    n.lastBackupFile = s->readString(k, QStringLiteral("LastBackupFile"),
                                     m_environment.documentsDir + QLatin1String("cpi3_backup.zip"))
                           .trimmed();
    n.lastExportsArchive = s->readString(k, QStringLiteral("LastExportsArchive"),
                                         m_environment.documentsDir + QLatin1String("cpi3_exports.zip"))
                               .trimmed();
    n.explainImages = s->readBool(k, QStringLiteral("ExplainImages"), true);
    n.explainScaling = s->readBool(k, QStringLiteral("ExplainScaling"), true);
    n.explainLockedReports = s->readBool(k, QStringLiteral("ExplainLockedReports"), true);
    n.backupDBOnImportReports = s->readBool(k, QStringLiteral("BackupDBOnImportReports"), true);
    n.backupDBOnMergeDatabase = s->readBool(k, QStringLiteral("BackupDBOnMergeDatabase"), true);
    n.backupDBOnRestoreDatabase = s->readBool(k, QStringLiteral("BackupDBOnRestoreDatabase"), true);
}

void AppSettings::readPreferences()
{
    SettingsStore *s = m_store;
    const QString &k = PreferencesKey;
    PreferenceSettings &p = m_preferences;
    auto str = [&](const char *name, const QString &def) {
        return s->readString(k, QLatin1String(name), def);
    };
    auto num = [&](const char *name, int def) { return s->readInteger(k, QLatin1String(name), def); };
    auto flag = [&](const char *name, bool def) { return s->readBool(k, QLatin1String(name), def); };
    auto real = [&](const char *name, double def) { return s->readFloat(k, QLatin1String(name), def); };
    const QString courier = QStringLiteral("Courier New");
    const QString defaultCheckbox = QString(DefaultCheckboxCharacter);

    p.reportNumberFormat = str("ReportNumberFormat", QStringLiteral("iiiyyyymmdd-00"));
    p.preCheckAsInspected = flag("PreCheckAsInspected", true);
    // The default depends on preCheckAsInspected, so that flag must be read first: true gives 2,
    // false 1.
    p.preCheckOption = num("PreCheckOption", p.preCheckAsInspected ? 2 : 1);
    p.piReportView = num("PIReportView", 0);
    // The stored or default name passes through InstalledFonts::withFallback, and setPreferences
    // writes back whatever name the cache then holds.
    p.commentFont = InstalledFonts::withFallback(str("Comment Font", courier));
    p.commentFontStyle = num("Comment Font Style", 0);
    p.commentFontSize = num("Comment Font Size", 10);
    p.generalTextFont = InstalledFonts::withFallback(str("General Text Font", courier));
    p.generalTextFontStyle = num("General Text Font Style", 0);
    p.generalTextFontSize = num("General Text Font Size", 10);
    p.autoClearNotPresent = flag("Auto-clear Not Present checkbox", true);
    p.autoClearNotInspected = flag("Auto-clear Not Inspected checkbox", true);
    p.autoCheckSSInspected = flag("Auto-check SS Inspected checkbox", false);
    p.autoCheckOSInspected = flag("Auto-check OS Inspected checkbox", true);
    p.systemCheckboxCharacter = checkboxCharacter(str("System Checkbox Character", defaultCheckbox));
    p.commentCheckboxCharacter = checkboxCharacter(str("Comment Checkbox Character", defaultCheckbox));
    p.commentCheckboxFontSize = num("Comment Checkbox Font Size", -13);
    p.autoSumSysHeadings = flag("AutoSumSysHeadings", false);
    // Styles outside 0..3 read as 0; the size offset outside -4..4 reads as -2, so a stored 6
    // becomes -2.
    p.autoSumSysNumStyle = forced(num("AutoSumSysNumStyle", 0), 0, 3, 0);
    p.autoSumSectHeadings = flag("AutoSumSectHeadings", true);
    p.autoSumSectNumStyle = forced(num("AutoSumSectNumStyle", 0), 0, 3, 0);
    p.autoSumSectSizeOffset = forced(num("AutoSumSectSizeOffset", -2), -4, 4, -2);
    p.coverPageCounted = flag("CoverPageCounted", false);
    p.wdiPagesCounted = flag("WDIPagesCounted", false);
    p.reportIDMap = num("ReportIDMap", 4);
    p.clientInfoStyle = num("ClientInfoStyle", 200);
    // Values below 200 get 200 added once: a stored 5 reads as 205, while 200 and above stay as
    // stored.
    if (p.clientInfoStyle < 200)
        p.clientInfoStyle += 200;
    p.useCustomHeader = flag("UseCustomHeader", true);
    p.useCustomFooter = flag("UseCustomFooter", true);
    p.useCustomDisclaimer = flag("UseCustomDisclaimer", true);
    p.useCustomInspectionDetails = flag("UseCustomInspectionDetails", true);
    p.systemPerPage = flag("SystemPerPage", false);
    // Spacing is at least 1; a stored 0 or negative reads as 1.
    p.categorySpacing = qMax(1, num("CategorySpacing", 2));
    p.sectionSpacing = qMax(1, num("SectionSpacing", 2));
    // "KeepSectionTogether" is the older form of "PageBreak": it only picks
    // the default, and the split rules follow the page break in force.
    p.keepSectionTogether = flag("KeepSectionTogether", false);
    // The default is 2 when KeepSectionTogether is set, else 0; a stored value outside 0..2 reads
    // as 0.
    p.pageBreak =
        PreferenceSettings::PageBreakMode(forced(num("PageBreak", p.keepSectionTogether ? 2 : 0), 0, 2, 0));
    // Paragraph and section splitting default to off only under the matching break mode, so
    // pageBreak must be read before them.
    p.splitParagraphs = flag("SplitParagraphs", p.pageBreak != PreferenceSettings::BreakBeforeSystem);
    p.splitTables = flag("SplitTables", true);
    p.splitSections = flag("SplitSections", p.pageBreak != PreferenceSettings::BreakBeforeSection);
    p.lockedTextDisplayColor = num("LockedTextDisplayColor", 128);
    p.linkedLineColor = num("LinkedLineColor", 12632256);
    p.defaultImageWidthCP = real("DefaultImageWidthCP", 6.0);
    // A negative stored width reads as 2.0; zero is kept.
    if (p.defaultImageWidthCP < 0)
        p.defaultImageWidthCP = 2.0;
    p.defaultImageWidth = real("DefaultImageWidth", 2.0);
    if (p.defaultImageWidth < 0)
        p.defaultImageWidth = 2.0;
    // Each auto-scale value has its own range and falls back to its own default: a JPEG quality of
    // 11 reads as 4.
    p.autoScaleImageSize = forced(num("AutoScaleImageSize", 2), 0, 4, 2);
    p.autoScaleJpegQuality = forced(num("AutoScaleJpegQuality", 4), 0, 10, 4);
    p.autoScaleStretchFilter = forced(num("AutoScaleStretchFilter", 3), 0, 4, 3);
    p.imageEditor = str("ImageEditor", QString());
    // With no stored choice, the default depends on whether an editor path is stored. Only
    // LightEditor and ConfiguredEditor are kept; any other number reads as AssociatedEditor, and
    // LightEditor does too when the environment reports it is not installed.
    const int editor = num("ImageEditorChoice", p.imageEditor.isEmpty() ? 0 : 2);
    p.imageEditorChoice =
        editor == PreferenceSettings::LightEditor || editor == PreferenceSettings::ConfiguredEditor
        ? PreferenceSettings::ImageEditorChoice(editor)
        : PreferenceSettings::AssociatedEditor;
    if (p.imageEditorChoice == PreferenceSettings::LightEditor && !m_environment.lightImageEditorInstalled)
        p.imageEditorChoice = PreferenceSettings::AssociatedEditor;
    p.imageEditorOptions = str("ImageEditorOptions", QString());
    p.editJPGAsBMP = flag("EditJPGAsBMP", false);
    p.browseUsingThumbnails = flag("BrowseUsingThumbnails", true);
    p.wdiBlankDiagram = str("WDIBlankDiagram", QStringLiteral("WDI_BlankGrid5.jpg"));
    const int autoZoom = num("AutoZoom", 0);
    // Only the two fit modes are kept; any other stored number reads as NoAutoZoom.
    p.autoZoom = autoZoom == PreferenceSettings::FitPageWidth || autoZoom == PreferenceSettings::FitFullPage
        ? PreferenceSettings::AutoZoomMode(autoZoom)
        : PreferenceSettings::NoAutoZoom;
    p.suppressNPSections = flag("SuppressNPSections", true);
    // The older boolean "CollateMultipleCopies" becomes "CollateStyle" once.
    if (s->contains(k, QStringLiteral("CollateMultipleCopies"))) {
        const bool collate = flag("CollateMultipleCopies", true);
        // Any existing CollateStyle is overwritten; the old key is removed after the new one is
        // written, so later reads skip this branch.
        s->writeIntegerSilently(k, QStringLiteral("CollateStyle"), collate ? 1 : 0);
        s->remove(k, QStringLiteral("CollateMultipleCopies"));
    }
    // Read after the conversion, so a converted value is seen here.
    p.collateStyle = num("CollateStyle", 1);
}

bool AppSettings::setCompanyInformation(const CompanyInformation &company,
                                        const CompanyInformation &wdiCompany, QString *error)
{
    // The cache takes the new values before writing, so it holds them even when some writes are
    // refused.
    m_company = company;
    m_wdiCompany = wdiCompany;
    QString firstError;
    // Both groups are written even when the first has refusals; firstError carries the earliest
    // message from either.
    const int refused = writeCompany(m_store, CompanyKey, company, &firstError)
        + writeCompany(m_store, WdiCompanyKey, wdiCompany, &firstError);
    if (error)
        *error = firstError;
    // True only when nothing was refused; error, when given, is set in every case, empty on
    // success.
    return refused == 0;
}

void AppSettings::setPreferences(const PreferenceSettings &p)
{
    SettingsStore *s = m_store;
    const QString &k = PreferencesKey;
    auto str = [&](const char *name, const QString &v) { s->writeString(k, QLatin1String(name), v); };
    auto num = [&](const char *name, int v) { s->writeInteger(k, QLatin1String(name), v); };
    auto flag = [&](const char *name, bool v) { s->writeBool(k, QLatin1String(name), v); };
    auto real = [&](const char *name, double v) { s->writeFloat(k, QLatin1String(name), v); };

    // Values are written as given, without the range checks readPreferences applies, so an
    // out-of-range value is stored and only corrected on the next read.
    str("ReportNumberFormat", p.reportNumberFormat);
    flag("PreCheckAsInspected", p.preCheckAsInspected);
    num("PreCheckOption", p.preCheckOption);
    num("PIReportView", p.piReportView);
    str("Comment Font", p.commentFont);
    num("Comment Font Style", p.commentFontStyle);
    num("Comment Font Size", p.commentFontSize);
    str("General Text Font", p.generalTextFont);
    num("General Text Font Style", p.generalTextFontStyle);
    num("General Text Font Size", p.generalTextFontSize);
    flag("Auto-clear Not Present checkbox", p.autoClearNotPresent);
    flag("Auto-clear Not Inspected checkbox", p.autoClearNotInspected);
    flag("Auto-check SS Inspected checkbox", p.autoCheckSSInspected);
    flag("Auto-check OS Inspected checkbox", p.autoCheckOSInspected);
    str("System Checkbox Character", QString(p.systemCheckboxCharacter));
    str("Comment Checkbox Character", QString(p.commentCheckboxCharacter));
    num("Comment Checkbox Font Size", p.commentCheckboxFontSize);
    flag("AutoSumSysHeadings", p.autoSumSysHeadings);
    num("AutoSumSysNumStyle", p.autoSumSysNumStyle);
    flag("AutoSumSectHeadings", p.autoSumSectHeadings);
    num("AutoSumSectNumStyle", p.autoSumSectNumStyle);
    num("AutoSumSectSizeOffset", p.autoSumSectSizeOffset);
    flag("CoverPageCounted", p.coverPageCounted);
    flag("WDIPagesCounted", p.wdiPagesCounted);
    num("ReportIDMap", p.reportIDMap);
    num("ClientInfoStyle", p.clientInfoStyle);
    flag("UseCustomHeader", p.useCustomHeader);
    flag("UseCustomFooter", p.useCustomFooter);
    flag("UseCustomDisclaimer", p.useCustomDisclaimer);
    flag("UseCustomInspectionDetails", p.useCustomInspectionDetails);
    flag("SystemPerPage", p.systemPerPage);
    num("CategorySpacing", p.categorySpacing);
    num("SectionSpacing", p.sectionSpacing);
    flag("KeepSectionTogether", p.keepSectionTogether);
    num("PageBreak", p.pageBreak);
    flag("SplitParagraphs", p.splitParagraphs);
    flag("SplitTables", p.splitTables);
    flag("SplitSections", p.splitSections);
    num("LockedTextDisplayColor", p.lockedTextDisplayColor);
    num("LinkedLineColor", p.linkedLineColor);
    real("DefaultImageWidthCP", p.defaultImageWidthCP);
    real("DefaultImageWidth", p.defaultImageWidth);
    num("AutoScaleImageSize", p.autoScaleImageSize);
    num("AutoScaleJpegQuality", p.autoScaleJpegQuality);
    num("AutoScaleStretchFilter", p.autoScaleStretchFilter);
    str("ImageEditor", p.imageEditor);
    num("ImageEditorChoice", p.imageEditorChoice);
    str("ImageEditorOptions", p.imageEditorOptions);
    flag("EditJPGAsBMP", p.editJPGAsBMP);
    flag("BrowseUsingThumbnails", p.browseUsingThumbnails);
    str("WDIBlankDiagram", p.wdiBlankDiagram);
    num("AutoZoom", p.autoZoom);
    flag("SuppressNPSections", p.suppressNPSections);
    num("CollateStyle", p.collateStyle);
    // Assigned only after every write has returned: if a write throws, the cache keeps its old
    // values and the later keys stay unwritten.
    m_preferences = p;
}

// One remembered value: in memory for this run and on the disk at once.
void AppSettings::writeNote(const char *name, bool value)
{
    // Each overload picks the store's silent write for its type under the Notes key; the name is
    // taken as Latin-1.
    m_store->writeBoolSilently(NotesKey, QLatin1String(name), value);
}

void AppSettings::writeNote(const char *name, int value)
{
    m_store->writeIntegerSilently(NotesKey, QLatin1String(name), value);
}

void AppSettings::writeNote(const char *name, double value)
{
    m_store->writeFloatSilently(NotesKey, QLatin1String(name), value);
}

void AppSettings::writeNote(const char *name, const QString &value)
{
    m_store->writeStringSilently(NotesKey, QLatin1String(name), value);
}

void AppSettings::setLastReportNumberAccessed(const QString &number)
{
    // Cache and store are updated together, the cache first.
    m_notes.lastReportNumberAccessed = number;
    m_store->writeStringSilently(NotesKey, QStringLiteral("LastReportNumberAccessed"), number);
}

void AppSettings::setSavePending(bool pending)
{
    m_notes.savePending = pending;
    m_store->writeBoolSilently(NotesKey, QStringLiteral("SavePending"), pending);
    // The recovery offer after a crash depends on this value being on disk.
    m_store->sync();
}

void AppSettings::setClientsWithNewData(int count)
{
    setNote(&NoteSettings::clientsWithNewData, "ClientsWithNewData", count);
}

void AppSettings::setTreeViewWidth(int width)
{
    setNote(&NoteSettings::treeViewWidth, "TreeViewWidth", width);
}

void AppSettings::setZoomLevel(int percent)
{
    setNote(&NoteSettings::zoomLevel, "ZoomLevel", percent);
}

void AppSettings::setNewReportChoices(int preCheckOption, int piReportView)
{
    // These two values sit under Preferences but are written one by one with the silent calls; the
    // other preferences are left untouched.
    m_preferences.preCheckOption = preCheckOption;
    m_preferences.piReportView = piReportView;
    m_store->writeIntegerSilently(PreferencesKey, QStringLiteral("PreCheckOption"), preCheckOption);
    m_store->writeIntegerSilently(PreferencesKey, QStringLiteral("PIReportView"), piReportView);
}

void AppSettings::setSuppressNPSections(bool suppress)
{
    m_preferences.suppressNPSections = suppress;
    // Uses the plain writeBool, unlike the note setters; the cache changes before the write.
    m_store->writeBool(PreferencesKey, QStringLiteral("SuppressNPSections"), suppress);
}

void AppSettings::setCurrentTaxRate(double rate)
{
    setNote(&NoteSettings::currentTaxRate, "CurrentTaxRate", rate);
}

void AppSettings::setShowParagraphAttributes(bool show)
{
    setNote(&NoteSettings::showParagraphAttributes, "ShowParagraphAttributes", show);
}

void AppSettings::setPromptForWDITemplate(bool prompt)
{
    setNote(&NoteSettings::promptForWDITemplate, "PromptForWDITemplate", prompt);
}

void AppSettings::setNewBullet(quint8 character, const QString &font)
{
    m_notes.newBulletChar = character;
    m_notes.newBulletFont = font;
    // The byte is written as an integer; readNotes reads it back with readByte.
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("NewBulletChar"), character);
    m_store->writeStringSilently(NotesKey, QStringLiteral("NewBulletFont"), font);
}

void AppSettings::setCurrentInspector(const QString &inspCode)
{
    m_notes.currentInspector = inspCode;
    m_store->writeStringSilently(NotesKey, QStringLiteral("Current Inspector"), inspCode);
}

void AppSettings::setLastBackupFile(const QString &fileName)
{
    // Trimmed before caching and storing, as readNotes trims, so cache and store agree.
    m_notes.lastBackupFile = fileName.trimmed();
    m_store->writeStringSilently(NotesKey, QStringLiteral("LastBackupFile"), m_notes.lastBackupFile);
}

void AppSettings::setLastExportsArchive(const QString &fileName)
{
    m_notes.lastExportsArchive = fileName.trimmed();
    m_store->writeStringSilently(NotesKey, QStringLiteral("LastExportsArchive"), m_notes.lastExportsArchive);
}

void AppSettings::setExplainImages(bool explain)
{
    setNote(&NoteSettings::explainImages, "ExplainImages", explain);
}

void AppSettings::setExplainScaling(bool explain)
{
    setNote(&NoteSettings::explainScaling, "ExplainScaling", explain);
}

void AppSettings::setExplainLockedReports(bool explain)
{
    setNote(&NoteSettings::explainLockedReports, "ExplainLockedReports", explain);
}

void AppSettings::setBackupDBOnImportReports(bool backup)
{
    setNote(&NoteSettings::backupDBOnImportReports, "BackupDBOnImportReports", backup);
}

void AppSettings::setBackupDBOnMergeDatabase(bool backup)
{
    setNote(&NoteSettings::backupDBOnMergeDatabase, "BackupDBOnMergeDatabase", backup);
}

void AppSettings::setBackupDBOnRestoreDatabase(bool backup)
{
    setNote(&NoteSettings::backupDBOnRestoreDatabase, "BackupDBOnRestoreDatabase", backup);
}

bool AppSettings::takeAutoCorrectDictionaryRequest()
{
    // A one-shot request: true once, after which the flag is cleared in memory and on disk, so
    // later calls and later runs return false.
    if (!m_notes.setAutoCorrectDictionary)
        return false;
    m_notes.setAutoCorrectDictionary = false;
    m_store->writeBoolSilently(NotesKey, QStringLiteral("SetAutoCorrectDictionary"), false);
    return true;
}

int AppSettings::printPreviewZoomLevel()
{
    // Not cached: each call reads the store, 100 when absent; the stretch mode likewise reads 1
    // when absent.
    return m_store->readInteger(NotesKey, QStringLiteral("PrintPreviewZoomLevel"), 100);
}

void AppSettings::setPrintPreviewZoomLevel(int percent)
{
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PrintPreviewZoomLevel"), percent);
}

int AppSettings::printPreviewStretchMode()
{
    return m_store->readInteger(NotesKey, QStringLiteral("PrintPreviewStretchMode"), 1);
}

void AppSettings::setPrintPreviewStretchMode(int mode)
{
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PrintPreviewStretchMode"), mode);
}

QString AppSettings::lastPDFExportFile() const
{
    return m_store->readString(NotesKey, QStringLiteral("LastPDFExportFile"), QString());
}

void AppSettings::setLastPDFExportFile(const QString &fileName)
{
    m_store->writeStringSilently(NotesKey, QStringLiteral("LastPDFExportFile"), fileName);
}

QString AppSettings::lastPCPDFExportFile() const
{
    return m_store->readString(NotesKey, QStringLiteral("LastPCPDFExportFile"), QString());
}

void AppSettings::setLastPCPDFExportFile(const QString &fileName)
{
    m_store->writeStringSilently(NotesKey, QStringLiteral("LastPCPDFExportFile"), fileName);
}

int AppSettings::defaultPDFFilename()
{
    return m_store->readInteger(NotesKey, QStringLiteral("DefaultPDFFilename"), 0);
}

void AppSettings::setDefaultPDFFilename(int choice)
{
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("DefaultPDFFilename"), choice);
}

WindowPlacement AppSettings::preparedCommentsWindow(const WindowPlacement &defaults)
{
    // Each field falls back to the matching field of defaults on its own, so a partly stored
    // placement mixes stored and default values.
    WindowPlacement w;
    w.state = m_store->readInteger(NotesKey, QStringLiteral("PreparedCommentsWinState"), defaults.state);
    w.width = m_store->readInteger(NotesKey, QStringLiteral("PreparedCommentsWidth"), defaults.width);
    w.height = m_store->readInteger(NotesKey, QStringLiteral("PreparedCommentsHeight"), defaults.height);
    w.top = m_store->readInteger(NotesKey, QStringLiteral("PreparedCommentsTop"), defaults.top);
    w.left = m_store->readInteger(NotesKey, QStringLiteral("PreparedCommentsLeft"), defaults.left);
    w.tocHeight =
        m_store->readInteger(NotesKey, QStringLiteral("PreparedCommentsTOCHeight"), defaults.tocHeight);
    return w;
}

void AppSettings::setPreparedCommentsWindow(const WindowPlacement &w)
{
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PreparedCommentsWinState"), w.state);
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PreparedCommentsWidth"), w.width);
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PreparedCommentsHeight"), w.height);
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PreparedCommentsTop"), w.top);
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PreparedCommentsLeft"), w.left);
    m_store->writeIntegerSilently(NotesKey, QStringLiteral("PreparedCommentsTOCHeight"), w.tocHeight);
}

QString AppSettings::lastDataExportFile() const
{
    return m_store->readString(NotesKey, QStringLiteral("LastDataExportFile"), QString());
}

void AppSettings::setLastDataExportFile(const QString &fileName)
{
    m_store->writeStringSilently(NotesKey, QStringLiteral("LastDataExportFile"), fileName);
}

QByteArray AppSettings::lastDataExportItems(const QByteArray &current) const
{
    // current is both the read's default and the answer when the stored value is empty or longer
    // than eight bytes, so a nine-byte value is ignored.
    const QByteArray stored = m_store->readBinary(NotesKey, QStringLiteral("LastDataExportItems"), current);
    // 63 items need eight bytes; a shorter value leaves the later items
    // unticked.
    return stored.isEmpty() || stored.size() > 8 ? current : stored;
}

void AppSettings::setLastDataExportItems(const QByteArray &items)
{
    // Written as given; the length is checked only when read back.
    m_store->writeBinary(NotesKey, QStringLiteral("LastDataExportItems"), items);
}

CloneSettings AppSettings::cloning()
{
    CloneSettings c;
    c.cloneSelection = m_store->readInteger(CloningKey, QStringLiteral("CloneSelection"), 0);
    // Ten slots, CloneMRU0 to CloneMRU9, are read in order; empty or absent slots are skipped, so
    // the list closes gaps and holds at most ten entries.
    for (int i = 0; i < 10; ++i) {
        const QString entry = m_store->readString(CloningKey, QStringLiteral("CloneMRU%1").arg(i), QString());
        if (!entry.isEmpty())
            c.cloneMRU.append(entry);
    }
    return c;
}

void AppSettings::setCloning(const CloneSettings &c)
{
    m_store->writeInteger(CloningKey, QStringLiteral("CloneSelection"), c.cloneSelection);
    // Entries fill the first slots in order and the rest of the ten slots are removed, so stale
    // entries from a longer list do not survive; entries past the tenth are dropped.
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("CloneMRU%1").arg(i);
        if (i < c.cloneMRU.size())
            m_store->writeString(CloningKey, name, c.cloneMRU.at(i));
        else
            m_store->remove(CloningKey, name);
    }
}

PdfCreationSettings AppSettings::pdfCreation()
{
    SettingsStore *s = m_store;
    const QString &k = PdfKey;
    PdfCreationSettings p;
    p.createOutlines = s->readBool(k, QStringLiteral("Create Outlines"), true);
    p.createThumbnails = s->readBool(k, QStringLiteral("Create Thumbnails"), false);
    p.convertJpgDataToBmp = s->readBool(k, QStringLiteral("Convert JPG Data to BMP"), true);
    p.pageView = s->readInteger(k, QStringLiteral("Page View"), 1);
    p.fontMode = s->readInteger(k, QStringLiteral("FontMode"), 5);
    p.compression = s->readInteger(k, QStringLiteral("Compression"), 1);
    p.updatedCompression = s->readInteger(k, QStringLiteral("UpdatedCompression"), 0);
    p.encodeBinary = s->readInteger(k, QStringLiteral("Encode Binary"), 0);
    p.encryption = s->readInteger(k, QStringLiteral("Encryption"), 10);
    p.security = s->readInteger(k, QStringLiteral("Security"), 0);
    // Both passwords come through readPassword, which prefers a plain copy left in the settings
    // over the secret store.
    p.ownerPassword = readPassword(QStringLiteral("OwnerPswd"));
    p.userPassword = readPassword(QStringLiteral("UserPswd"));
    return p;
}

bool AppSettings::setPdfCreation(const PdfCreationSettings &p)
{
    SettingsStore *s = m_store;
    const QString &k = PdfKey;
    s->writeBool(k, QStringLiteral("Create Outlines"), p.createOutlines);
    s->writeBool(k, QStringLiteral("Create Thumbnails"), p.createThumbnails);
    s->writeBool(k, QStringLiteral("Convert JPG Data to BMP"), p.convertJpgDataToBmp);
    s->writeInteger(k, QStringLiteral("Page View"), p.pageView);
    s->writeInteger(k, QStringLiteral("FontMode"), p.fontMode);
    s->writeInteger(k, QStringLiteral("Compression"), p.compression);
    s->writeInteger(k, QStringLiteral("UpdatedCompression"), p.updatedCompression);
    s->writeInteger(k, QStringLiteral("Encode Binary"), p.encodeBinary);
    s->writeInteger(k, QStringLiteral("Encryption"), p.encryption);
    s->writeInteger(k, QStringLiteral("Security"), p.security);
    // Both passwords are written before the results are combined, so a failure on the owner
    // password does not skip the user password; true only when both are kept.
    const bool ownerKept = writePassword(QStringLiteral("OwnerPswd"), p.ownerPassword);
    const bool userKept = writePassword(QStringLiteral("UserPswd"), p.userPassword);
    return ownerKept && userKept;
}

QString AppSettings::readPassword(const QString &name)
{
    // Old versions may have left the password readable in the settings.
    if (m_store->contains(PdfKey, name))
        return m_store->readString(PdfKey, name, QString());
    // A plain value found above is returned even when empty; without a secret store the result is
    // empty.
    if (!m_secrets)
        return QString();
    // The secret's name joins the PDF key and the value name with a backslash, as in Notes\PDF
    // Creation\OwnerPswd.
    return m_secrets->readSecret(PdfKey + QLatin1Char('\\') + name);
}

bool AppSettings::writePassword(const QString &name, const QString &password)
{
    // Whatever happens below, no password stays in the settings as text.
    m_store->remove(PdfKey, name);
    // The same joined name readPassword uses; with the plain copy removed above, readPassword
    // finds this secret instead.
    const QString secretKey = PdfKey + QLatin1Char('\\') + name;
    // With no secret store, only an empty password counts as kept, since there is nowhere to put
    // another.
    if (!m_secrets)
        return password.isEmpty();
    // An empty password removes any stored secret and always counts as kept.
    if (password.isEmpty()) {
        m_secrets->removeSecret(secretKey);
        return true;
    }
    // The secret store's own answer decides the result.
    return m_secrets->writeSecret(secretKey, password);
}
