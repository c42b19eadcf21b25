/*
 * Shows and edits a copy of PdfOptions plus an outline flag across three tabs: general output
 * choices, document info and security. The constructor puts each option into its widget, using the
 * two row tables to translate between combo rows and stored page-view and font-mode values.
 * Btn_OKClick reads the widgets back into the copy and accepts, while Cancel leaves the copy as it
 * was passed in. Callers take the result through options() and createOutlines() after exec()
 * returns Accepted.
 */
#include "TFPDFAdvanced.h"
#include "UserGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Maps a combo row to its stored page-view value, in the order the Page View items are added: row
// 1 stores 3, and rowOfPageView(3) gives back 1.
const int PageViewRows[] = {0, 3, 1, 2};
// Maps a combo row to its stored font-mode value, in the order of the Font Mode items; row 1, the
// item marked default, stores 5.
const int FontModeRows[] = {4, 5, 2, 1, 3, 0};

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    // Notes are drawn at 85% of the default point size, so 10 pt becomes 8.5 pt; the label gets
    // its parent when a layout adds it.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}
} // namespace

int TFPDFAdvanced::pageViewOfRow(int row, bool createOutlines)
{
    // A row outside 0..3, such as -1 when the combo has no selection, falls back to the outlines
    // view when outlines are on and to the normal view otherwise.
    if (row < 0 || row >= 4)
        return createOutlines ? PdfOptions::OutlinesView : PdfOptions::NormalView;
    return PageViewRows[row];
}

int TFPDFAdvanced::rowOfPageView(int view)
{
    for (int row = 0; row < 4; ++row)
        if (PageViewRows[row] == view)
            return row;
    // An unknown value gives -1, which leaves the combo with no item selected; OK then takes
    // pageViewOfRow's fallback.
    return -1;
}

int TFPDFAdvanced::fontModeOfRow(int row)
{
    // Out-of-range rows yield 5, the value of the default row.
    return row >= 0 && row < 6 ? FontModeRows[row] : 5;
}

int TFPDFAdvanced::rowOfFontMode(int mode)
{
    for (int row = 0; row < 6; ++row)
        if (FontModeRows[row] == mode)
            return row;
    // An unknown mode shows row 1, the default item, so reading it back on OK stores 5.
    return 1;
}

TFPDFAdvanced::TFPDFAdvanced(const PdfOptions &options, bool createOutlines, QWidget *parent)
    : QDialog(parent)
    , m_options(options)
    , m_createOutlines(createOutlines)
{
    setWindowTitle(QStringLiteral("Advanced PDF Creation Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    // General
    auto *general = new QWidget;
    auto *g = new QVBoxLayout(general);
    CBox_ConvertJPEG = new QCheckBox(QStringLiteral("Convert JPEG images to regular bitmap images"));
    CBox_ConvertJPEG->setChecked(options.convertJpegToBitmap);
    g->addWidget(CBox_ConvertJPEG);
    g->addWidget(note(QStringLiteral("(Required for compatibility with Acrobat 3.x and 4.x)")));
    CBox_Thumbnail = new QCheckBox(QStringLiteral("Create Thumbnail Index to each report page"));
    CBox_Thumbnail->setChecked(options.createThumbnails);
    g->addWidget(CBox_Thumbnail);
    g->addWidget(
        note(QStringLiteral("(Acrobat 5.x and higher will automatically create this index as needed)")));
    CBox_Outline = new QCheckBox(QStringLiteral("Create Bookmark Outline Index to each report section"));
    // The outline box starts from the flag passed in, not from options, and OK writes it to
    // m_createOutlines.
    CBox_Outline->setChecked(createOutlines);
    g->addWidget(CBox_Outline);
    auto *form = new QFormLayout;
    Combo_PageView = new QComboBox;
    Combo_PageView->addItems({QStringLiteral("Normal"), QStringLiteral("Full Screen"),
                              QStringLiteral("With Bookmark Outlines"), QStringLiteral("With Thumbnails")});
    Combo_PageView->setCurrentIndex(rowOfPageView(options.pageView));
    form->addRow(QStringLiteral("Page View:"), Combo_PageView);
    Combo_FontMode = new QComboBox;
    Combo_FontMode->addItems(
        {QStringLiteral("TrueType Subset: only used charsets"),
         QStringLiteral("TrueType Subset: only used characters (default)"),
         QStringLiteral("Embed only Symbol TrueType Fonts"), QStringLiteral("Embed TrueType Fonts"),
         QStringLiteral("Use 14 Base Type1 Fonts"), QStringLiteral("Use Available TrueType Fonts")});
    Combo_FontMode->setCurrentIndex(rowOfFontMode(options.fontMode));
    form->addRow(QStringLiteral("Font Mode:"), Combo_FontMode);
    g->addLayout(form);
    auto *compression = new QGroupBox(QStringLiteral("Compression"));
    auto *c = new QVBoxLayout(compression);
    RBtn_CompNone = new QRadioButton(QStringLiteral("None"));
    RBtn_CompRunLength = new QRadioButton(QStringLiteral("Run Length"));
    RBtn_CompDeflate = new QRadioButton(QStringLiteral("Deflate Text"));
    RBtn_CompFastDeflate = new QRadioButton(QStringLiteral("Fast Deflate Text"));
    // Any compression value other than none, run length or fast deflate selects Deflate, which is
    // then what OK stores for it.
    for (QRadioButton *b : {RBtn_CompNone, RBtn_CompRunLength, RBtn_CompDeflate, RBtn_CompFastDeflate})
        c->addWidget(b);
    (options.compression == PdfOptions::NoCompression                ? RBtn_CompNone
         : options.compression == PdfOptions::RunLengthCompression   ? RBtn_CompRunLength
         : options.compression == PdfOptions::FastDeflateCompression ? RBtn_CompFastDeflate
                                                                     : RBtn_CompDeflate)
        ->setChecked(true);
    auto *encoding = new QGroupBox(QStringLiteral("Encode Binary"));
    auto *e = new QVBoxLayout(encoding);
    RBtn_EncBinNone = new QRadioButton(QStringLiteral("No Encoding"));
    RBtn_EncBinAscii85 = new QRadioButton(QStringLiteral("Ascii85"));
    RBtn_EncBinHex = new QRadioButton(QStringLiteral("Hex"));
    // Any binary encoding other than Ascii85 or Hex selects No Encoding.
    for (QRadioButton *b : {RBtn_EncBinNone, RBtn_EncBinAscii85, RBtn_EncBinHex})
        e->addWidget(b);
    (options.binaryEncoding == PdfOptions::Ascii85Encoding   ? RBtn_EncBinAscii85
         : options.binaryEncoding == PdfOptions::HexEncoding ? RBtn_EncBinHex
                                                             : RBtn_EncBinNone)
        ->setChecked(true);
    auto *groups = new QHBoxLayout;
    groups->addWidget(compression);
    groups->addWidget(encoding);
    g->addLayout(groups);
    tabs->addTab(general, QStringLiteral("General"));

    // PDF File Info
    auto *info = new QWidget;
    auto *i = new QFormLayout(info);
    Edit_Producer = new QLineEdit(options.info.producer);
    // The producer is shown read-only and OK does not copy it back, so options.info.producer
    // passes through unchanged.
    Edit_Producer->setReadOnly(true);
    Edit_Author = new QLineEdit(options.info.author);
    Edit_Title = new QLineEdit(options.info.title);
    Edit_Subject = new QLineEdit(options.info.subject);
    Edit_Keywords = new QLineEdit(options.info.keywords);
    i->addRow(QStringLiteral("Producer:"), Edit_Producer);
    i->addRow(QStringLiteral("Author:"), Edit_Author);
    i->addRow(QStringLiteral("Title:"), Edit_Title);
    i->addRow(QStringLiteral("Subject:"), Edit_Subject);
    i->addRow(QStringLiteral("Keywords:"), Edit_Keywords);
    tabs->addTab(info, QStringLiteral("PDF File Info"));

    // PDF Security
    auto *security = new QWidget;
    auto *s = new QVBoxLayout(security);
    CBox_EncryptPDFFile = new QCheckBox(QStringLiteral("Encrypt PDF File:"));
    CBox_EncryptPDFFile->setChecked(options.encryption & PdfOptions::EncryptFile);
    s->addWidget(CBox_EncryptPDFFile);
    // The panel holds every password, permission and strength control, so disabling it through the
    // encrypt box disables them all; OK still reads their values.
    m_securityPanel = new QWidget;
    auto *p = new QFormLayout(m_securityPanel);
    Edit_PswdOwner = new QLineEdit(options.ownerPassword);
    Edit_PswdUser = new QLineEdit(options.userPassword);
    p->addRow(QStringLiteral("Owner Password:"), Edit_PswdOwner);
    p->addRow(QString(),
              note(QStringLiteral("(Required only if the editing of the PDF file will be needed)")));
    p->addRow(QStringLiteral("User Password:"), Edit_PswdUser);
    p->addRow(QString(), note(QStringLiteral("(Required to restrict viewing of the PDF file)")));
    CBox_AllowPrinting = new QCheckBox(QStringLiteral("Allow the PDF file to be printed"));
    CBox_AllowCopying = new QCheckBox(QStringLiteral("Allow text to be copied from the PDF file"));
    CBox_AllowChange = new QCheckBox(QStringLiteral("Allow the PDF file to be changed"));
    CBox_AllowPrinting->setChecked(options.encryption & PdfOptions::AllowPrinting);
    CBox_AllowCopying->setChecked(options.encryption & PdfOptions::AllowCopying);
    CBox_AllowChange->setChecked(options.encryption & PdfOptions::AllowChanging);
    p->addRow(CBox_AllowPrinting);
    p->addRow(CBox_AllowCopying);
    p->addRow(CBox_AllowChange);
    auto *strength = new QGroupBox(QStringLiteral("Encryption Strength"));
    auto *st = new QVBoxLayout(strength);
    RBtn_40bit = new QRadioButton(QStringLiteral("40 bit encryption (default)"));
    RBtn_128bit = new QRadioButton(QStringLiteral("128 bit encryption"));
    st->addWidget(RBtn_40bit);
    st->addWidget(note(QStringLiteral("(Compatible with Acrobat 3.x and higher)")));
    st->addWidget(RBtn_128bit);
    st->addWidget(note(QStringLiteral("(Compatible with Acrobat 5.x and higher)")));
    (options.security == PdfOptions::StrongSecurity ? RBtn_128bit : RBtn_40bit)->setChecked(true);
    p->addRow(strength);
    s->addWidget(m_securityPanel);
    // The panel's enabled state is set once here, because the toggled connection only reacts to
    // later changes.
    m_securityPanel->setEnabled(CBox_EncryptPDFFile->isChecked());
    connect(CBox_EncryptPDFFile, &QCheckBox::toggled, m_securityPanel, &QWidget::setEnabled);
    tabs->addTab(security, QStringLiteral("PDF Security"));

    auto *buttons = new QDialogButtonBox(this);
    Btn_OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Btn_Cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Btn_Help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(Btn_OK, &QPushButton::clicked, this, &TFPDFAdvanced::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("CreatePDF")); });
    layout->addWidget(buttons);
}

void TFPDFAdvanced::Btn_OKClick()
{
    PdfOptions &o = m_options;
    // The outline flag is read first because pageViewOfRow uses it for the fallback view.
    m_createOutlines = CBox_Outline->isChecked();
    o.convertJpegToBitmap = CBox_ConvertJPEG->isChecked();
    o.createThumbnails = CBox_Thumbnail->isChecked();
    // Example: row 2 stores 1, and no selection with outlines checked stores OutlinesView.
    o.pageView = PdfOptions::PageView(pageViewOfRow(Combo_PageView->currentIndex(), m_createOutlines));
    o.fontMode = fontModeOfRow(Combo_FontMode->currentIndex());
    o.compression = RBtn_CompNone->isChecked() ? PdfOptions::NoCompression
        : RBtn_CompRunLength->isChecked()      ? PdfOptions::RunLengthCompression
        : RBtn_CompFastDeflate->isChecked()    ? PdfOptions::FastDeflateCompression
                                               : PdfOptions::DeflateCompression;
    o.binaryEncoding = RBtn_EncBinAscii85->isChecked() ? PdfOptions::Ascii85Encoding
        : RBtn_EncBinHex->isChecked()                  ? PdfOptions::HexEncoding
                                                       : PdfOptions::NoEncoding;
    o.info.author = Edit_Author->text();
    o.info.title = Edit_Title->text();
    o.info.subject = Edit_Subject->text();
    o.info.keywords = Edit_Keywords->text();
    // AllowFormFilling has no checkbox, so it is carried over from the incoming options; every
    // other bit is rebuilt from the boxes. With only Encrypt and Printing checked, the result is
    // EncryptFile | AllowPrinting plus any form-filling bit.
    int bits = o.encryption & PdfOptions::AllowFormFilling;
    if (CBox_EncryptPDFFile->isChecked())
        bits |= PdfOptions::EncryptFile;
    if (CBox_AllowPrinting->isChecked())
        bits |= PdfOptions::AllowPrinting;
    if (CBox_AllowCopying->isChecked())
        bits |= PdfOptions::AllowCopying;
    if (CBox_AllowChange->isChecked())
        bits |= PdfOptions::AllowChanging;
    o.encryption = bits;
    // Anything but the 128-bit button gives StandardSecurity.
    o.security = RBtn_128bit->isChecked() ? PdfOptions::StrongSecurity : PdfOptions::StandardSecurity;
    o.ownerPassword = Edit_PswdOwner->text();
    // Both passwords are read even when encryption is off.
    o.userPassword = Edit_PswdUser->text();
    // Fields without a widget here, such as the excluded fonts and the producer, keep their
    // incoming values.
    accept();
}
