/*
 * Lets the user choose which report sections to include and then preview, print or create a PDF of
 * the report. The check boxes start from ReportAssembly's initial choices, and any toggle
 * invalidates the assembly so the next command builds again from choices(). Each command disables
 * the controls with setRunning(), builds or reuses the report through buildReport(), opens the
 * preview, print options or PDF dialog on the built pages, and then re-enables the controls. On
 * close, the "Suppress Not Present" choice is written to the settings, but only for layouts that
 * are not Texas layouts.
 */
#include "TFQRMain.h"

#include "AppSettings.h"
#include "BusyCursor.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PrinterSetup.h"
#include "ReportPages.h"
#include "TFCreatePDF.h"
#include "TFPrintOptions.h"
#include "TFPropInspRptPreview.h"
#include "UserGuide.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ReportCatalogue;

namespace {

// Shown when Standard Systems is unchecked on a Texas layout.
const QString TrecWarning = QStringLiteral(
    "Creation of TREC REI 7x reports without sections I (Structural Systems) through V (Appliances) may not "
    "fully comply with TREC Standards of Practice.  Use of this report option is at your discretion.");

} // namespace

TFQRMain::TFQRMain(const Context &context, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TFQRMain"));
    setWindowTitle(QStringLiteral("Print/Create Property Inspection Report"));
    // Set on the dialog's own copy of the context before the assembly is made, so the assembly
    // gets these sources with this dialog as their window.
    m_context.sources.window = this;
    m_assembly = std::make_unique<ReportAssembly>(m_context.sources, m_context.folders);
    const Layout layout = m_context.sources.layout;
    // trec disables "Suppress Not Present" and turns on the Standard Systems warning. trecFamily
    // only picks the captions of the last two optional boxes.
    const bool trec = isTexasLayout(layout);
    const bool trecFamily = family(layout) == Family::Trec7A;

    const auto box = [this](const char *name, const QString &caption) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    CBox_CoverPage = box("CBox_CoverPage", QStringLiteral("Cover Page (if any)"));
    CBox_StandardSystems = box("CBox_StandardSystems", QStringLiteral("Standard Systems (I - V)"));
    CBox_Sprinkler = box("CBox_Sprinkler", QStringLiteral("Lawn Sprinklers"));
    // "&&" shows a literal ampersand rather than a mnemonic.
    CBox_Pools = box("CBox_Pools", QStringLiteral("Swiming Pools && Equipment"));
    CBox_Outbuildings = box("CBox_Outbuildings", QStringLiteral("Outbuildings"));
    CBox_Cooking = box("CBox_Cooking", QStringLiteral("Outdoor Cooking Equipment"));
    CBox_GasLines = box("CBox_GasLines", QStringLiteral("Gas Lines"));
    CBox_Wells = box("CBox_Wells", QStringLiteral("Water Wells"));
    CBox_Septic = box("CBox_Septic", QStringLiteral("Septic Systems"));
    CBox_SecurityOrVacuum =
        box("CBox_SecurityOrVacuum",
            trecFamily ? QStringLiteral("Whole-House Vacuum Systems") : QStringLiteral("Security Systems"));
    CBox_FireProtectionOrOtherAppliances = box("CBox_FireProtectionOrOtherAppliances",
                                               trecFamily ? QStringLiteral("Other Built-in Appliances")
                                                          : QStringLiteral("Fire Protection Equipment"));
    CBox_Summary = box("CBox_Summary", QStringLiteral("Summary/Additional Pages (if any)"));
    CBox_WDI = box("CBox_WDI", QStringLiteral("WDI Report"));
    CBox_SuppressNPItems =
        box("CBox_SuppressNPItems", QStringLiteral("Suppress any sections that are marked as Not Present"));
    CBox_PrintAsTemplate = box("CBox_PrintAsTemplate", QStringLiteral("Create Report As Worksheet"));
    // The order is load-bearing: index i is optionalSystems[i] both when the boxes are seeded and
    // in choices(), and it also places the box in the grid.
    m_optional = {CBox_Sprinkler,
                  CBox_Pools,
                  CBox_Outbuildings,
                  CBox_Cooking,
                  CBox_GasLines,
                  CBox_Wells,
                  CBox_Septic,
                  CBox_SecurityOrVacuum,
                  CBox_FireProtectionOrOtherAppliances};

    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off everywhere, Enter triggers only Preview, which is set as the
        // default below.
        b->setAutoDefault(false);
        return b;
    };
    Btn_PrinterSetup = button("Btn_PrinterSetup", QStringLiteral("Printer Setup..."));
    Btn_PrintPreview = button("Btn_PrintPreview", QStringLiteral("Pre&view"));
    Btn_Print = button("Btn_Print", QStringLiteral("&Print..."));
    Btn_CreatePDF = button("Btn_CreatePDF", QStringLiteral("Create P&DF..."));
    Btn_Close = button("Btn_Close", QStringLiteral("Close"));
    Btn_Help = button("Btn_Help", QStringLiteral("&Help"));
    Btn_PrintPreview->setDefault(true);
    Panel_Printer = new QLabel(PrinterSetup::printerName(), this);
    Panel_Printer->setObjectName(QStringLiteral("Panel_Printer"));
    Panel_Printer->setFrameShape(QFrame::StyledPanel);
    Panel_Template = new QLabel(layoutName(layout), this);
    Panel_Template->setObjectName(QStringLiteral("Panel_Template"));
    Panel_Template->setFrameShape(QFrame::StyledPanel);

    // The items on the left, the options below them, the commands on the
    // right.
    m_options = new QWidget(this);
    auto *items = new QGroupBox(QStringLiteral("Report Items"), m_options);
    auto *itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(CBox_CoverPage);
    itemsLayout->addWidget(CBox_StandardSystems);
    auto *optional = new QGroupBox(QStringLiteral("Optional Systems (VI)"), items);
    auto *optionalLayout = new QGridLayout(optional);
    for (int i = 0; i < m_optional.size(); ++i)
        optionalLayout->addWidget(m_optional[i], i % 5, i / 5);
    itemsLayout->addWidget(optional);
    itemsLayout->addWidget(CBox_Summary);
    itemsLayout->addWidget(CBox_WDI);
    auto *optionsBox = new QGroupBox(QStringLiteral("Options"), m_options);
    auto *optionsLayout = new QVBoxLayout(optionsBox);
    optionsLayout->addWidget(CBox_SuppressNPItems);
    auto *worksheet = new QHBoxLayout;
    worksheet->addWidget(CBox_PrintAsTemplate);
    auto *note = new QLabel(QStringLiteral(" (Primary checkboxes not checked and client data not included)"),
                            optionsBox);
    note->setWordWrap(true);
    worksheet->addWidget(note, 1);
    optionsLayout->addLayout(worksheet);
    auto *printer = new QGridLayout;
    printer->addWidget(new QLabel(QStringLiteral("Printer:"), optionsBox), 0, 0);
    printer->addWidget(Panel_Printer, 0, 1);
    printer->addWidget(Btn_PrinterSetup, 0, 2);
    printer->addWidget(new QLabel(QStringLiteral("Template:"), optionsBox), 1, 0);
    printer->addWidget(Panel_Template, 1, 1);
    printer->setColumnStretch(1, 1);
    optionsLayout->addLayout(printer);
    auto *left = new QVBoxLayout(m_options);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(items);
    left->addWidget(optionsBox);

    auto *commands = new QVBoxLayout;
    for (QPushButton *b : {Btn_PrintPreview, Btn_Print, Btn_CreatePDF})
        commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(Btn_Close);
    commands->addWidget(Btn_Help);
    auto *top = new QHBoxLayout(this);
    top->addWidget(m_options, 1);
    top->addLayout(commands);

    // The boxes as the report stands.
    const ReportChoices initial = m_assembly->initialChoices();
    CBox_CoverPage->setChecked(initial.coverPage);
    // Standard Systems always starts checked, whatever the initial choices say.
    CBox_StandardSystems->setChecked(true);
    for (int i = 0; i < m_optional.size(); ++i)
        m_optional[i]->setChecked(initial.optionalSystems[size_t(i)]);
    CBox_Summary->setChecked(initial.summary);
    CBox_WDI->setChecked(initial.wdi);
    CBox_SuppressNPItems->setChecked(initial.suppressNotPresent);
    // On Texas layouts the box stays visible but disabled, and choices() then reports false.
    CBox_SuppressNPItems->setEnabled(!trec);
    // Copies start at 1 each time this dialog is built.
    TFPrintOptions::resetCopies();

    QList<QCheckBox *> all = m_optional;
    all << CBox_CoverPage << CBox_StandardSystems << CBox_Summary << CBox_WDI << CBox_SuppressNPItems
        << CBox_PrintAsTemplate;
    // Any change, including a re-check after the warning, drops the built report so the next
    // command rebuilds it.
    for (QCheckBox *b : std::as_const(all))
        connect(b, &QCheckBox::toggled, this, [this] { m_assembly->invalidate(); });
    // clicked fires only on user clicks, not on setChecked(), so re-checking the box in the
    // handler does not call it again.
    connect(CBox_StandardSystems, &QCheckBox::clicked, this, &TFQRMain::standardSystemsClicked);
    connect(Btn_PrinterSetup, &QPushButton::clicked, this, [this] {
        if (PrinterSetup::run(this))
            Panel_Printer->setText(PrinterSetup::printerName());
    });
    connect(Btn_PrintPreview, &QPushButton::clicked, this, &TFQRMain::preview);
    connect(Btn_Print, &QPushButton::clicked, this, &TFQRMain::print);
    connect(Btn_CreatePDF, &QPushButton::clicked, this, &TFQRMain::createPdf);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("Printing")); });
}

TFQRMain::~TFQRMain() = default;

ReportChoices TFQRMain::choices() const
{
    ReportChoices choices;
    choices.coverPage = CBox_CoverPage->isChecked();
    choices.standardSystems = CBox_StandardSystems->isChecked();
    for (int i = 0; i < m_optional.size(); ++i)
        choices.optionalSystems[size_t(i)] = m_optional[i]->isChecked();
    choices.summary = CBox_Summary->isChecked();
    choices.wdi = CBox_WDI->isChecked();
    // A checked but disabled box counts as false.
    choices.suppressNotPresent = CBox_SuppressNPItems->isChecked() && CBox_SuppressNPItems->isEnabled();
    choices.worksheet = CBox_PrintAsTemplate->isChecked();
    return choices;
}

void TFQRMain::standardSystemsClicked(bool checked)
{
    // Only unchecking on a Texas layout asks; anything but OK checks the box again.
    if (checked || !isTexasLayout(m_context.sources.layout))
        return;
    if (MessageService::show(this, MessageService::Warning, TrecWarning,
                             MessageService::Ok | MessageService::Cancel)
        != MessageService::Ok)
        CBox_StandardSystems->setChecked(true);
}

void TFQRMain::setRunning(bool running)
{
    // m_options holds every check box and Printer Setup. Help is the only button that stays
    // enabled.
    for (QWidget *w : {static_cast<QWidget *>(Btn_PrintPreview), static_cast<QWidget *>(Btn_Print),
                       static_cast<QWidget *>(Btn_CreatePDF), static_cast<QWidget *>(Btn_Close), m_options})
        w->setEnabled(!running);
}

// With a progress window that lets the user stop between categories; the
// window keeps painting meanwhile.
bool TFQRMain::buildReport()
{
    // A finished build that has pages is reused until a box change invalidates it.
    if (m_assembly->isBuilt() && m_assembly->pages())
        return true;
    // The range stays 0 to 1 until the callback sets the real total. Builds quicker than 300 ms
    // show no window.
    QProgressDialog progress(QStringLiteral("Creating the report..."), QStringLiteral("Cancel"), 0, 1, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    bool built = false;
    try {
        BusyCursor busy;
        // processEvents() keeps the window painting and lets a Cancel click register. Returning
        // false asks the build to stop.
        built = m_assembly->build(choices(), [&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    } catch (const CorvaneError &e) {
        MessageService::error(this, QStringLiteral("The report could not be created."), e);
        // Invalidated after an error, so the next command starts from scratch.
        m_assembly->invalidate();
        return false;
    }
    // A cancelled build or one without pages returns false, with no message.
    return built && m_assembly->pages();
}

void TFQRMain::preview()
{
    setRunning(true);
    if (buildReport()) {
        // The preview borrows the assembly's pages. Controls stay disabled during exec(), so no
        // toggle can invalidate them meanwhile.
        TFPropInspRptPreview window(*m_assembly->pages(), m_settings, m_context.sources.reportNumber,
                                    m_context.propertyAddress, this);
        window.exec();
    }
    setRunning(false);
}

void TFQRMain::print()
{
    setRunning(true);
    if (buildReport())
        TFPrintOptions::run(this, *m_assembly->pages(), m_settings);
    setRunning(false);
}

void TFQRMain::createPdf()
{
    setRunning(true);
    if (buildReport()) {
        TFCreatePDF::Context context;
        // The PDF dialog gets the built pages plus the report facts and both folders from the
        // context.
        context.report = m_assembly->pages();
        context.facts = m_context.facts;
        context.dataRoot = m_context.folders.dataRoot();
        context.documentsDir = m_context.folders.documentsDir();
        TFCreatePDF window(TFCreatePDF::ReportMode, context, m_settings, this);
        window.exec();
    }
    setRunning(false);
}

void TFQRMain::done(int result)
{
    // Only non-Texas layouts are written, where the box is enabled, and only when the value
    // differs from the stored preference.
    if (!isTexasLayout(m_context.sources.layout)
        && m_settings->preferences().suppressNPSections != CBox_SuppressNPItems->isChecked())
        m_settings->setSuppressNPSections(CBox_SuppressNPItems->isChecked());
    QDialog::done(result);
}
