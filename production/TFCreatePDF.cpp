/*
 * Builds the PDF export dialog and runs the export for either a report or a prepared-comments page
 * layout. The constructor reads the stored PdfCreationSettings into m_options, adjusts them per
 * mode and fills the widgets. Signal handlers then keep m_options in step with the encrypt box and
 * password combo, and the Advanced dialog may replace it as a whole. Btn_OKClick checks the page
 * range and target file, writes through PdfCreation, and stores options and the last file name
 * back into AppSettings only after a successful write. The page boxes belong to a PageRangeEdits
 * helper, and the two link-styled labels are driven by this dialog's event filter.
 */
#include "TFCreatePDF.h"

#include "PageRangeEdits.h"

#include "AppSettings.h"
#include "BusyCursor.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PageLayout.h"
#include "PrintPlan.h"
#include "ReportPages.h"
#include "TFPDFAdvanced.h"
#include "UserGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

TFCreatePDF::TFCreatePDF(Mode mode, const Context &context, AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_context(context)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Create Adobe Acrobat PDF File"));
    // m_stored is never null: it holds the settings' values, or defaults when no AppSettings
    // object was given, and it is the base that Btn_OKClick updates and writes back.
    m_stored = std::make_unique<PdfCreationSettings>();
    if (settings)
        *m_stored = settings->pdfCreation();

    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    Edit_FileName = new QLineEdit;
    Btn_Browse = new QPushButton(QStringLiteral("..."));
    fileRow->addWidget(new QLabel(QStringLiteral("PDF File Name:")));
    fileRow->addWidget(Edit_FileName, 1);
    fileRow->addWidget(Btn_Browse);
    layout->addLayout(fileRow);
    auto *links = new QHBoxLayout;
    lblUseReportNumber = new QLabel(QStringLiteral("Use the Report Number for the Filename"));
    lblUsePropertyAddress = new QLabel(QStringLiteral("Use the property address for the Filename"));
    for (QLabel *label : {lblUseReportNumber, lblUsePropertyAddress}) {
        label->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
        label->setCursor(Qt::PointingHandCursor);
        // WA_Hover makes the labels receive hover events, which the event filter uses to underline
        // them like links.
        label->setAttribute(Qt::WA_Hover);
        label->installEventFilter(this);
        links->addWidget(label);
    }
    layout->addLayout(links);

    auto *pagesBox = new QGroupBox(QStringLiteral("Pages"), this);
    auto *grid = new QGridLayout(pagesBox);
    RBtn_AllPages = new QRadioButton;
    RBtn_Pages = new QRadioButton(QStringLiteral("Pages From"));
    // Made with zero pages and no key filter; the real total is set once the mode is known, and
    // the boxes stay disabled until Pages From is chosen.
    m_range = new PageRangeEdits(0, PageRangeEdits::AnyKeys, this);
    Edit_From = m_range->fromEdit();
    Edit_To = m_range->toEdit();
    grid->addWidget(RBtn_AllPages, 0, 0, 1, 4);
    grid->addWidget(RBtn_Pages, 1, 0);
    grid->addWidget(Edit_From, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("To")), 1, 2);
    grid->addWidget(Edit_To, 1, 3);
    connect(RBtn_Pages, &QRadioButton::toggled, m_range, &PageRangeEdits::setEnabled);
    layout->addWidget(pagesBox);

    auto *encryptRow = new QHBoxLayout;
    CBox_Encrypt = new QCheckBox(QStringLiteral("Encrypt using a User Password of:"));
    Combo_UserPswd = new QComboBox;
    Combo_UserPswd->setEditable(true);
    Combo_UserPswd->setInsertPolicy(QComboBox::NoInsert);
    encryptRow->addWidget(CBox_Encrypt);
    encryptRow->addWidget(Combo_UserPswd, 1);
    layout->addLayout(encryptRow);

    auto *buttons = new QDialogButtonBox(this);
    Btn_Advanced = buttons->addButton(QStringLiteral("Advanced..."), QDialogButtonBox::ActionRole);
    Btn_OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Btn_Cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Btn_Help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    layout->addWidget(buttons);

    // The options as the settings say.
    m_options = PdfCreation::optionsFromSettings(*m_stored);
    m_createOutlines = m_stored->createOutlines;
    // Only CorvaneError is caught here; on failure excludedFonts keeps what optionsFromSettings
    // gave it.
    try {
        m_options.excludedFonts = PdfCreation::loadExcludedFonts(context.dataRoot);
    } catch (const CorvaneError &) {
        // Without the file nothing is excluded; the PDF can still be made.
    }

    if (mode == ReportMode) {
        const PdfCreation::PasswordList list =
            PdfCreation::userPasswordList(m_stored->userPassword, context.facts);
        Combo_UserPswd->addItems(list.entries);
        Combo_UserPswd->setCurrentIndex(list.selected);
        // The user password follows the combo's selected entry rather than the value read from the
        // settings.
        m_options.userPassword = Combo_UserPswd->currentText();
        m_options.info = PdfCreation::reportInfo(context.facts);
        // Without a report the count is 0, so the first button reads "All 0 Pages" and the default
        // range is 1 to 0.
        m_total = context.report ? context.report->totalPages() : 0;
        const PdfCreation::FileNameChoice choice =
            PdfCreation::fileNameChoice(settings ? settings->defaultPDFFilename() : 0);
        Edit_FileName->setText(PdfCreation::defaultFileName(
            choice, context.facts, settings ? settings->lastPDFExportFile() : QString(),
            context.documentsDir));
    } else {
        // The filename shortcuts are hidden in this mode; they would set a report-style name and
        // store the report's default-name choice.
        lblUseReportNumber->hide();
        lblUsePropertyAddress->hide();
        m_createOutlines = false;
        // These overrides apply to this run only: in this mode Btn_OKClick writes back just the
        // JPEG flag, so they are never saved. 5 is also the value fontModeOfRow falls back to.
        // With EncryptFile cleared, the encrypt box below starts unchecked.
        m_options.fontMode = 5;
        m_options.compression = PdfOptions::DeflateCompression;
        m_options.encryption &= ~PdfOptions::EncryptFile;
        m_options.info = PdfCreation::preparedCommentsInfo(context.facts, context.preparedCommentsSubject);
        m_total = context.preparedComments ? context.preparedComments->pageCount() : 0;
        const QString last = settings ? settings->lastPCPDFExportFile() : QString();
        Edit_FileName->setText(
            last.isEmpty() ? context.documentsDir + QStringLiteral("PreparedCommentsReport.pdf") : last);
    }
    RBtn_AllPages->setText(QStringLiteral("All ") + QString::number(m_total) + QStringLiteral(" Pages"));
    RBtn_AllPages->setChecked(true);
    m_range->setTotalPages(m_total);

    CBox_Encrypt->setChecked(m_options.encryption & PdfOptions::EncryptFile);
    Combo_UserPswd->setEnabled(CBox_Encrypt->isChecked());
    // The toggle keeps the EncryptFile bit of m_options equal to the checkbox, and the password
    // combo is usable only while it is checked.
    connect(CBox_Encrypt, &QCheckBox::toggled, this, [this](bool on) {
        Combo_UserPswd->setEnabled(on);
        if (on)
            m_options.encryption |= PdfOptions::EncryptFile;
        else
            m_options.encryption &= ~PdfOptions::EncryptFile;
    });
    // Fires both for picks and for typing, so m_options.userPassword follows whatever text the
    // combo shows.
    connect(Combo_UserPswd, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { m_options.userPassword = text; });
    // m_passwordTyped records whether the current password came from typing (true) or from picking
    // a list entry (false). After a successful write, only a typed password is saved to the
    // settings.
    connect(Combo_UserPswd, &QComboBox::textActivated, this, [this] { m_passwordTyped = false; });
    connect(Combo_UserPswd->lineEdit(), &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });

    connect(Btn_Browse, &QPushButton::clicked, this, [this] {
        // The overwrite question is left to Btn_OKClick, which asks about any existing file, so
        // the user is not asked twice.
        const QString name = QFileDialog::getSaveFileName(this, windowTitle(), Edit_FileName->text(),
                                                          QStringLiteral("PDF files (*.pdf)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty())
            Edit_FileName->setText(QDir::toNativeSeparators(name));
    });
    connect(Btn_OK, &QPushButton::clicked, this, &TFCreatePDF::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Advanced, &QPushButton::clicked, this, &TFCreatePDF::Btn_AdvancedClick);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("CreatePDF")); });
}

bool TFCreatePDF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblUseReportNumber || watched == lblUsePropertyAddress) {
        auto *label = static_cast<QLabel *>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            label->setStyleSheet(QStringLiteral("QLabel { color: purple; }"));
            break;
        case QEvent::MouseButtonRelease:
            label->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
            // The click fires when the release lands with the cursor still inside the label, or
            // when the label no longer counts as under the mouse.
            if (label->rect().contains(label->mapFromGlobal(QCursor::pos())) || !label->underMouse()) {
                if (watched == lblUseReportNumber)
                    lblUseReportNumberClick();
                else
                    lblUsePropertyAddressClick();
            }
            break;
        case QEvent::Enter:
        case QEvent::HoverEnter: {
            QFont font = label->font();
            font.setUnderline(true);
            label->setFont(font);
            break;
        }
        case QEvent::Leave:
        case QEvent::HoverLeave: {
            QFont font = label->font();
            font.setUnderline(false);
            label->setFont(font);
            break;
        }
        default:
            break;
        }
    }
    // Nothing is consumed here; every event continues to the base filter.
    return QDialog::eventFilter(watched, event);
}

void TFCreatePDF::useDefaultName(int choice)
{
    // The chosen default is stored at once, so it persists even if the dialog is then cancelled.
    if (m_settings)
        m_settings->setDefaultPDFFilename(choice);
    Edit_FileName->setText(PdfCreation::defaultFileName(
        PdfCreation::fileNameChoice(choice), m_context.facts,
        m_settings ? m_settings->lastPDFExportFile() : QString(), m_context.documentsDir));
}

void TFCreatePDF::lblUseReportNumberClick()
{
    useDefaultName(PdfCreation::ReportNumberName);
}

void TFCreatePDF::lblUsePropertyAddressClick()
{
    useDefaultName(PdfCreation::PropertyAddressName);
}

void TFCreatePDF::setUserPasswordText(const QString &password)
{
    // An exact match selects the list entry; any other password goes into the edit field.
    const int at = Combo_UserPswd->findText(password, Qt::MatchExactly);
    if (at >= 0)
        Combo_UserPswd->setCurrentIndex(at);
    else
        Combo_UserPswd->setEditText(password);
    // Set directly as well, because no currentTextChanged arrives when the shown text does not
    // change.
    m_options.userPassword = password;
}

void TFCreatePDF::Btn_AdvancedClick()
{
    // The advanced dialog works on a copy; on Cancel, m_options and the outline flag stay as they
    // were.
    TFPDFAdvanced advanced(m_options, m_createOutlines, this);
    if (advanced.exec() != QDialog::Accepted)
        return;
    const QString before = m_options.userPassword;
    const QStringList fonts = m_options.excludedFonts;
    m_options = advanced.options();
    // The excluded font list loaded by this dialog is put back, whatever the advanced dialog
    // returned for it.
    m_options.excludedFonts = fonts;
    m_createOutlines = advanced.createOutlines();
    {
        // Signals are blocked so the toggle handler does not run; the combo's enabled state is
        // therefore set by hand.
        const QSignalBlocker blocker(CBox_Encrypt);
        CBox_Encrypt->setChecked(m_options.encryption & PdfOptions::EncryptFile);
        Combo_UserPswd->setEnabled(CBox_Encrypt->isChecked());
    }
    // A changed password counts as typed, and will be saved, only when it is not one of the
    // combo's entries; an unchanged one keeps the earlier flag.
    if (m_options.userPassword != before)
        m_passwordTyped = Combo_UserPswd->findText(m_options.userPassword, Qt::MatchExactly) < 0;
    setUserPasswordText(m_options.userPassword);
}

TFCreatePDF::~TFCreatePDF() = default;

void TFCreatePDF::Btn_OKClick()
{
    // All Pages means 1 to m_total. The boxes are read only when Pages From is chosen, after a
    // check that may show a warning and end the OK.
    int from = 1, to = m_total;
    if (RBtn_Pages->isChecked()) {
        if (!m_range->check())
            return;
        from = m_range->from();
        to = m_range->to();
    }
    // The name with its PDF extension is shown back, so the user sees the file actually written.
    const QString fileName = PdfCreation::withPdfExtension(Edit_FileName->text());
    Edit_FileName->setText(fileName);
    const QFileInfo file(fileName);
    if (!file.absoluteDir().exists()) {
        MessageService::error(this,
                              QStringLiteral("File creation error: Directory specified does not exist."));
        return;
    }
    // An existing file needs an explicit Yes; any other answer keeps the dialog open.
    if (file.exists()
        && MessageService::show(this, MessageService::Confirmation,
                                QStringLiteral("File Exists.  Overwrite?"),
                                MessageService::Yes | MessageService::No)
            != MessageService::Yes)
        return;

    PdfCreation::WriteResult result;
    QString errorText;
    {
        // The busy cursor lives only for the write, so it is gone before any message appears.
        BusyCursor busy;
        if (m_mode == ReportMode && m_context.report) {
            result = PdfCreation::writeReport(*m_context.report, from, to, m_options,
                                              m_createOutlines ? PdfCreation::WithOutlines
                                                               : PdfCreation::WithoutOutlines,
                                              fileName, &errorText);
        } else if (m_mode == PreparedCommentsMode && m_context.preparedComments) {
            result = PdfCreation::writeDocument(m_context.preparedComments, from, to, m_options, fileName,
                                                &errorText);
        } else {
            // A mode with no source document counts as a failed write.
            result = PdfCreation::WriteFailed;
        }
    }
    // BeginFailed shows its detailed message first and then, since it is not Written, the general
    // error as well.
    if (result == PdfCreation::BeginFailed)
        MessageService::error(this, PdfCreation::beginErrorMessage(errorText));
    if (result != PdfCreation::Written) {
        MessageService::error(this, QStringLiteral("Error occurred creating PDF file."));
        return;
    }

    MessageService::information(this, QStringLiteral("PDF file creation has completed successfully."));
    // Settings change only after a successful write, starting from the values read when the dialog
    // opened.
    if (m_settings) {
        PdfCreationSettings settings = *m_stored;
        if (m_mode == ReportMode) {
            // In report mode the options and outline flag are stored, and the password only if it
            // was typed. Prepared-comments mode stores just the JPEG flag.
            PdfCreation::storeOptions(m_options, &settings);
            settings.createOutlines = m_createOutlines;
            if (m_passwordTyped)
                settings.userPassword = m_options.userPassword;
            m_settings->setLastPDFExportFile(fileName);
        } else {
            settings.convertJpgDataToBmp = m_options.convertJpegToBitmap;
            m_settings->setLastPCPDFExportFile(fileName);
        }
        bool kept = true;
        // A false result and a CorvaneError both mean the passwords were not kept; the user is
        // told, and the dialog still closes as accepted.
        try {
            kept = m_settings->setPdfCreation(settings);
        } catch (const CorvaneError &) {
            kept = false;
        }
        if (!kept)
            MessageService::information(
                this, QStringLiteral("The PDF passwords could not be remembered: no keyring is available."));
    }
    accept();
}
