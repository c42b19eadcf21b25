#pragma once

#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QString>
#include <QStringList>

class SecretStore;
class SettingsStore;

// One company's letterhead ("Company Information" or "WDI Company Information").
struct CompanyInformation
{
    QString name;
    QString address1;
    QString address2;
    QString city;
    QString state;
    QString postalCode;
    QString phone;
    QString fax;
    QString email;
};

// The "Notes" values read once at start-up: the memory of the last run.
struct NoteSettings
{
    QString lastReportNumberAccessed;
    bool savePending = false;
    int clientsWithNewData = 0; // reports saved since the last backup
    int treeViewWidth = 145;
    int zoomLevel = 100; // percent
    double currentTaxRate = 0.0; // a fraction: 0.0775 for 7.75 %
    bool showParagraphAttributes = false;
    bool promptForWDITemplate = true;
    bool setAutoCorrectDictionary = true;
    quint8 newBulletChar = 183;
    QString newBulletFont = QStringLiteral("Symbol");
    QString currentInspector; // InspCode of the inspector in use
    QString lastBackupFile;
    QString lastExportsArchive;
    bool explainImages = true;
    bool explainScaling = true;
    bool explainLockedReports = true;
    bool backupDBOnImportReports = true;
    bool backupDBOnMergeDatabase = true;
    bool backupDBOnRestoreDatabase = true;
};

// The report-writing preferences, read at start-up in this order and
// written all at once by the preferences dialog.  The values here are the
// ones in force: read() has applied the fall-backs and ranges.
struct PreferenceSettings
{
    enum PageBreakMode { NoPageBreak = 0, BreakBeforeSystem = 1, BreakBeforeSection = 2 };
    enum AutoZoomMode { NoAutoZoom = 0, FitPageWidth = 1, FitFullPage = 2 };
    enum ImageEditorChoice { AssociatedEditor = 0, LightEditor = 1, ConfiguredEditor = 2 };

    QString reportNumberFormat = QStringLiteral("iiiyyyymmdd-00");
    bool preCheckAsInspected = true;
    int preCheckOption = 2; // 0 Not Present, 1 clear all, 2 Inspected
    int piReportView = 0; // 0 standard, 1 TREC REI 7A-1, 2 TREC REI 7-2
    QString commentFont = QStringLiteral("Courier New");
    int commentFontStyle = 0; // 0 regular, 1 italic, 2 bold, 3 bold italic
    int commentFontSize = 10;
    QString generalTextFont = QStringLiteral("Courier New");
    int generalTextFontStyle = 0;
    int generalTextFontSize = 10;
    bool autoClearNotPresent = true;
    bool autoClearNotInspected = true;
    bool autoCheckSSInspected = false;
    bool autoCheckOSInspected = true;
    QChar systemCheckboxCharacter = QChar(0xFE);
    QChar commentCheckboxCharacter = QChar(0xFE);
    int commentCheckboxFontSize = -13;
    bool autoSumSysHeadings = false;
    int autoSumSysNumStyle = 0;
    bool autoSumSectHeadings = true;
    int autoSumSectNumStyle = 0;
    int autoSumSectSizeOffset = -2;
    bool coverPageCounted = false;
    bool wdiPagesCounted = false;
    int reportIDMap = 4;
    int clientInfoStyle = 200;
    bool useCustomHeader = true;
    bool useCustomFooter = true;
    bool useCustomDisclaimer = true;
    bool useCustomInspectionDetails = true;
    bool systemPerPage = false;
    int categorySpacing = 2;
    int sectionSpacing = 2;
    bool keepSectionTogether = false;
    PageBreakMode pageBreak = NoPageBreak;
    bool splitParagraphs = true;
    bool splitTables = true;
    bool splitSections = true;
    int lockedTextDisplayColor = 128; // a Windows colour value, 0x00BBGGRR
    int linkedLineColor = 12632256;
    double defaultImageWidthCP = 6.0; // inches
    double defaultImageWidth = 2.0; // inches
    int autoScaleImageSize = 2; // 0 none, 1 320x240 ... 4 1280x1024
    int autoScaleJpegQuality = 4; // index into 100, 95 ... 50
    int autoScaleStretchFilter = 3; // 0 cosine, 1 linear, 2 spline, 3 Lanczos, 4 Mitchell
    QString imageEditor;
    ImageEditorChoice imageEditorChoice = AssociatedEditor;
    QString imageEditorOptions;
    bool editJPGAsBMP = false;
    bool browseUsingThumbnails = true;
    QString wdiBlankDiagram = QStringLiteral("WDI_BlankGrid5.jpg");
    AutoZoomMode autoZoom = NoAutoZoom;
    bool suppressNPSections = true;
    int collateStyle = 1;

    // Image widths in twips (inches x 1440, rounded).
    int defaultImageWidthCPTwips() const;
    int defaultImageWidthTwips() const;

    static QColor colorFromWindows(int value);
    static int colorToWindows(const QColor &color);
};

// "Notes\PDF Creation": the options of the PDF dialogs.
struct PdfCreationSettings
{
    bool createOutlines = true;
    bool createThumbnails = false;
    bool convertJpgDataToBmp = true;
    int pageView = 1;
    int fontMode = 5;
    int compression = 1;
    int updatedCompression = 0;
    int encodeBinary = 0;
    int encryption = 10;
    int security = 0;
    QString ownerPassword;
    QString userPassword;
};

// "Notes\Cloning": the clone choice and the ten last clone sources.
struct CloneSettings
{
    int cloneSelection = 0;
    QStringList cloneMRU; // at most ten, most recent first
};

// Where a window was, as the settings keep it.
struct WindowPlacement
{
    int state = 0; // 0 normal, 1 minimised, 2 maximised
    int width = 0;
    int height = 0;
    int top = 0;
    int left = 0;
    int tocHeight = 0;
};

/*
    Every setting of the program with its type, default and range.

    Nothing outside this class spells a key name.  Start-up reads the company
    information, the "Notes" values and the preferences once (readAll()); the
    program works on the copies in memory and writes a value back through its
    setter when it changes.  Values that belong to one window are read when
    that window opens.

    Setters of run-time memory (the last report, the pending-save flag ...)
    write silently: a read-only store must not stop the inspector's work.
    The setters of a dialog's whole set (preferences, PDF options) throw
    CorvaneError so the dialog can say the values were not kept; the
    company information is kept in memory whatever the store does and says
    whether every value was written.

    The PDF passwords are kept by the SecretStore, never in the settings; a
    password found in the settings as plain text (written by an old version)
    is read unchanged and moved into the SecretStore on the next write.
*/
class AppSettings
{
public:
    // Facts about the machine that some defaults and ranges depend on.
    struct Environment
    {
        QString documentsDir; // with a trailing separator
        int screenDpi = 96;
        bool lightImageEditorInstalled = false;
    };

    AppSettings(SettingsStore *store, SecretStore *secrets, const Environment &environment);

    // Facts found after construction, before readAll().
    void setLightImageEditorInstalled(bool installed) { m_environment.lightImageEditorInstalled = installed; }
    void setScreenDpi(int dpi) { m_environment.screenDpi = dpi; }

    // "Current Inspector" as stored now, for the choice at start-up that
    // comes before the settings are read.
    QString storedCurrentInspector() const;

    // The start-up read, in the order the program has always used.
    void readAll();
    void readCompanyInformation();
    void readNotes();
    void readPreferences();

    const CompanyInformation &company() const { return m_company; }
    const CompanyInformation &wdiCompany() const { return m_wdiCompany; }
    const NoteSettings &notes() const { return m_notes; }
    const PreferenceSettings &preferences() const { return m_preferences; }

    // The folder the installation names for the data, or empty.
    static QString appDataOverride(const SettingsStore &store);

    // Both records go into memory at once and are used from then on; then
    // each of the eighteen values is written, one refused value stopping
    // none of the others.  False when the store refused any, with the
    // first refusal's text (file and reason) in `error`: the values then
    // last only until the program ends.
    bool setCompanyInformation(const CompanyInformation &company, const CompanyInformation &wdiCompany,
                               QString *error = nullptr);
    void setPreferences(const PreferenceSettings &preferences);
    // The last choices of the new report dialog ("PreCheckOption" and
    // "PIReportView"), written silently like the run-time memory.
    void setNewReportChoices(int preCheckOption, int piReportView);
    // The report production dialog's "Suppress any sections that are marked
    // as Not Present", kept when the dialog closes.
    void setSuppressNPSections(bool suppress);

    void setLastReportNumberAccessed(const QString &number);
    void setSavePending(bool pending);
    void setClientsWithNewData(int count);
    void setTreeViewWidth(int width);
    void setZoomLevel(int percent);
    void setCurrentTaxRate(double rate);
    void setShowParagraphAttributes(bool show);
    void setPromptForWDITemplate(bool prompt);
    void setNewBullet(quint8 character, const QString &font);
    void setCurrentInspector(const QString &inspCode);
    void setLastBackupFile(const QString &fileName);
    void setLastExportsArchive(const QString &fileName);
    void setExplainImages(bool explain);
    void setExplainScaling(bool explain);
    void setExplainLockedReports(bool explain);
    void setBackupDBOnImportReports(bool backup);
    void setBackupDBOnMergeDatabase(bool backup);
    void setBackupDBOnRestoreDatabase(bool backup);
    // True once: the auto-correct word list is due, and will not be again.
    bool takeAutoCorrectDictionaryRequest();

    // Read when their window opens.
    int printPreviewZoomLevel();
    void setPrintPreviewZoomLevel(int percent);
    int printPreviewStretchMode();
    void setPrintPreviewStretchMode(int mode);
    QString lastPDFExportFile() const;
    void setLastPDFExportFile(const QString &fileName);
    QString lastPCPDFExportFile() const;
    void setLastPCPDFExportFile(const QString &fileName);
    int defaultPDFFilename();
    void setDefaultPDFFilename(int choice);
    WindowPlacement preparedCommentsWindow(const WindowPlacement &defaults);
    void setPreparedCommentsWindow(const WindowPlacement &placement);
    QString lastDataExportFile() const;
    void setLastDataExportFile(const QString &fileName);
    // The export item bytes (eight for the 63 items); `current` when none
    // are stored.
    QByteArray lastDataExportItems(const QByteArray &current) const;
    void setLastDataExportItems(const QByteArray &items);
    CloneSettings cloning();
    void setCloning(const CloneSettings &cloning);

    // The options and passwords of the PDF dialogs.
    PdfCreationSettings pdfCreation();
    // Writes every option.  Returns false when a password could not be kept
    // because no keyring answers: it is then not remembered at all.
    bool setPdfCreation(const PdfCreationSettings &pdf);

private:
    // The notes' setters: the member and the value's name under "Notes".
    template<typename T, typename V>
    void setNote(T NoteSettings::*member, const char *name, const V &value)
    {
        m_notes.*member = value;
        writeNote(name, m_notes.*member);
    }
    void writeNote(const char *name, bool value);
    void writeNote(const char *name, int value);
    void writeNote(const char *name, double value);
    void writeNote(const char *name, const QString &value);

    QString readPassword(const QString &name);
    bool writePassword(const QString &name, const QString &password);

    SettingsStore *m_store;
    SecretStore *m_secrets;
    Environment m_environment;
    CompanyInformation m_company;
    CompanyInformation m_wdiCompany;
    NoteSettings m_notes;
    PreferenceSettings m_preferences;
};
