/*
 * Collects the page range, pages per sheet, copies and collation for one print run into a
 * PrintPlan::Request, then prints it through a PrintPlan. Pages per sheet and copies live in
 * file-scope statics that seed the next dialog, while collation is seeded from the preferences and
 * written back on OK. run() shows the dialog and, only if it was accepted, reads request() and
 * hands it to printReport(). printReport() builds the plan from each document's page count and
 * drives the printer.
 */
#include "TFPrintOptions.h"

#include "PageRangeEdits.h"

#include "AppSettings.h"
#include "BusyCursor.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PrinterSetup.h"
#include "UserGuide.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Outlives each dialog: the constructor reads it and OK writes it. Any value other than 2 or 4
// shows as One.
int g_pagesPerSheet = 1;
// Seeds the spin box, whose range is 1 to 99. resetCopies() puts it back to 1, but pages per sheet
// is left alone.
int g_copies = 1;
} // namespace

TFPrintOptions::TFPrintOptions(int totalPages, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_total(totalPages)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Print Options"));
    auto *layout = new QVBoxLayout(this);

    auto *pagesBox = new QGroupBox(QStringLiteral("Pages To Print"), this);
    auto *pagesGrid = new QGridLayout(pagesBox);
    RBtn_AllPages =
        new QRadioButton(QStringLiteral("All ") + QString::number(totalPages) + QStringLiteral(" Pages"));
    RBtn_Pages = new QRadioButton(QStringLiteral("Pages From"));
    m_range = new PageRangeEdits(totalPages, PageRangeEdits::DigitsOnly, this);
    // The edits belong to m_range; these pointers are only kept to place them in the grid.
    Edit_From = m_range->fromEdit();
    Edit_To = m_range->toEdit();
    pagesGrid->addWidget(RBtn_AllPages, 0, 0, 1, 4);
    pagesGrid->addWidget(RBtn_Pages, 1, 0);
    pagesGrid->addWidget(Edit_From, 1, 1);
    pagesGrid->addWidget(new QLabel(QStringLiteral("To")), 1, 2);
    pagesGrid->addWidget(Edit_To, 1, 3);
    RBtn_AllPages->setChecked(true);
    // From here on the range edits are enabled exactly while "Pages From" is checked.
    connect(RBtn_Pages, &QRadioButton::toggled, m_range, &PageRangeEdits::setEnabled);
    layout->addWidget(pagesBox);

    auto *sheetBox = new QGroupBox(QStringLiteral("Pages Per Sheet"), this);
    auto *sheetLayout = new QHBoxLayout(sheetBox);
    RBtn_One = new QRadioButton(QStringLiteral("One (1)"));
    RBtn_Two = new QRadioButton(QStringLiteral("Two (2)"));
    RBtn_Four = new QRadioButton(QStringLiteral("Four (4)"));
    for (QRadioButton *button : {RBtn_One, RBtn_Two, RBtn_Four})
        sheetLayout->addWidget(button);
    (g_pagesPerSheet == 2 ? RBtn_Two : g_pagesPerSheet == 4 ? RBtn_Four : RBtn_One)->setChecked(true);
    layout->addWidget(sheetBox);

    auto *copiesBox = new QGroupBox(QStringLiteral("Copies"), this);
    auto *copiesGrid = new QGridLayout(copiesBox);
    SpinEdit_Copies = new QSpinBox;
    SpinEdit_Copies->setRange(1, 99);
    SpinEdit_Copies->setValue(g_copies);
    RBtn_NoCollate = new QRadioButton(QStringLiteral("Do Not Collate"));
    RBtn_Collate = new QRadioButton(QStringLiteral("Collate"));
    RBtn_RCollate = new QRadioButton(QStringLiteral("Reverse Collate"));
    Image_Collate = new QLabel;
    Image_Collate->setFrameShape(QFrame::StyledPanel);
    copiesGrid->addWidget(new QLabel(QStringLiteral("Number of copies:")), 0, 0);
    copiesGrid->addWidget(SpinEdit_Copies, 0, 1);
    copiesGrid->addWidget(RBtn_NoCollate, 1, 0);
    copiesGrid->addWidget(RBtn_Collate, 2, 0);
    copiesGrid->addWidget(RBtn_RCollate, 3, 0);
    copiesGrid->addWidget(Image_Collate, 1, 1, 3, 1);
    // Without settings, collation starts as Collate. Stored values other than 0 and 2 also show as
    // Collate.
    const int collate = settings ? settings->preferences().collateStyle : 1;
    (collate == 0 ? RBtn_NoCollate : collate == 2 ? RBtn_RCollate : RBtn_Collate)->setChecked(true);
    for (QRadioButton *button : {RBtn_NoCollate, RBtn_Collate, RBtn_RCollate})
        connect(button, &QRadioButton::toggled, this, &TFPrintOptions::updateCollatePicture);
    // Called once by hand because the buttons were checked before the toggled connections existed.
    updateCollatePicture();
    layout->addWidget(copiesBox);

    auto *buttons = new QDialogButtonBox(this);
    Btn_OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Btn_Cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Btn_Help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(Btn_OK, &QPushButton::clicked, this, &TFPrintOptions::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("Print___")); });
    layout->addWidget(buttons);
}

void TFPrintOptions::resetCopies()
{
    g_copies = 1;
}

void TFPrintOptions::updateCollatePicture()
{
    // The order the sheets come out in, for two copies of three pages.
    Image_Collate->setText(RBtn_NoCollate->isChecked()      ? QStringLiteral("1 1  2 2  3 3")
                               : RBtn_RCollate->isChecked() ? QStringLiteral("3 2 1  3 2 1")
                                                            : QStringLiteral("1 2 3  1 2 3"));
}

PrintPlan::Request TFPrintOptions::request() const
{
    PrintPlan::Request request;
    // The range is read without being checked here. Btn_OKClick() checks it before calling. "All"
    // gives 1 to m_total, e.g. 1 to 12 for a twelve-page report.
    if (RBtn_Pages->isChecked()) {
        request.from = m_range->from();
        request.to = m_range->to();
    } else {
        request.from = 1;
        request.to = m_total;
    }
    request.pagesPerSheet = RBtn_Two->isChecked() ? 2 : RBtn_Four->isChecked() ? 4 : 1;
    request.copies = SpinEdit_Copies->value();
    request.collate = RBtn_NoCollate->isChecked() ? PrintPlan::NoCollate
        : RBtn_RCollate->isChecked()              ? PrintPlan::ReverseCollate
                                                  : PrintPlan::Collate;
    return request;
}

void TFPrintOptions::Btn_OKClick()
{
    // A failed range check returns without accepting, so nothing is stored and the dialog stays
    // open.
    if (RBtn_Pages->isChecked() && !m_range->check())
        return;
    const PrintPlan::Request chosen = request();
    g_pagesPerSheet = chosen.pagesPerSheet;
    g_copies = chosen.copies;
    if (m_settings) {
        PreferenceSettings preferences = m_settings->preferences();
        // The preference is written only when it changed. Its int must match the constructor's
        // mapping, where 0 is NoCollate and 2 is ReverseCollate.
        if (preferences.collateStyle != int(chosen.collate)) {
            preferences.collateStyle = int(chosen.collate);
            // A failed write is swallowed and the dialog still accepts.
            try {
                m_settings->setPreferences(preferences);
            } catch (const CorvaneError &) {
                // The choice still holds for this run.
            }
        }
    }
    accept();
}

bool TFPrintOptions::printReport(QWidget *parent, const ReportPages &pages, const PrintPlan::Request &request,
                                 QPrinter *printer)
{
    BusyCursor busy;
    // Indexed by the BuiltReport::Document value, one entry per document, including documents with
    // no pages.
    std::array<int, BuiltReport::DocumentCount> counts {};
    for (int i = 0; i < BuiltReport::DocumentCount; ++i)
        counts[size_t(i)] = pages.pageCount(BuiltReport::Document(i));
    const PrintPlan plan(counts, request);
    printer->setPageOrientation(plan.isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setCopyCount(plan.printerCopyCount());
    // Only the plan's copy count is passed on, and the printer is told not to collate.
    printer->setCollateCopies(false);
    printer->setFullPage(false);
    // Either the plan's own failure or a printer left in the Error state counts as failed. The
    // message names the printer.
    if (!plan.print(pages, printer) || printer->printerState() == QPrinter::Error) {
        MessageService::show(parent, MessageService::Error,
                             QStringLiteral("The printer \"") + printer->printerName()
                                 + QStringLiteral("\" reported an error."));
        return false;
    }
    return true;
}

bool TFPrintOptions::run(QWidget *parent, const ReportPages &pages, AppSettings *settings)
{
    // The dialog lives on the stack, so its request is read after exec() returns and before it is
    // destroyed.
    TFPrintOptions dialog(pages.totalPages(), settings, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printReport(parent, pages, dialog.request(), PrinterSetup::printer());
}
