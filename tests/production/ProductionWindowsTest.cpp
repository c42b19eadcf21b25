/*
 * Drives the print options, print preview, advanced PDF and create-PDF dialogs the way a user
 * would, and checks their results, the messages they show and the settings they store. Each test
 * gets a fresh temporary folder holding the settings file and documents folder. ScriptedResponder
 * records each message box and gives scripted answers. CreatePdfTest adds a three-page report and
 * the report facts that the create-PDF dialog reads.
 */
#include "AppSettings.h"
#include "MessageService.h"
#include "ProductionTestSupport.h"
#include "ReportPages.h"
#include "ScriptedResponder.h"
#include "SettingsStore.h"
#include "TFCreatePDF.h"
#include "TFPDFAdvanced.h"
#include "TFPrintOptions.h"
#include "TFPropInspRptPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Counts = std::array<int, BuiltReport::DocumentCount>;

class WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file lives in the test's own temporary folder, so settings stored by one
        // test never reach another.
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("user.ini")), QString());
        AppSettings::Environment env;
        // The trailing slash lets dialogs join a bare file name onto the folder, which is why the
        // expected paths below are m_dir.filePath(...).
        env.documentsDir = m_dir.path() + QLatin1Char('/');
        m_settings = std::make_unique<AppSettings>(m_store.get(), nullptr, env);
    }

    // m_dir is declared before the settings, so it is destroyed after them and the folder still
    // exists while they are torn down.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
};

TEST_F(WindowsTest, PrintOptionsWarnAndFilterKeys)
{
    // Created before the dialog so every warning it shows is recorded rather than shown.
    ScriptedResponder responder;
    // 5 is the page count, which the range check uses as its upper bound.
    TFPrintOptions dialog(5, m_settings.get());
    dialog.RBtn_Pages->setChecked(true);
    // A letter is filtered out, so the field keeps its default of "1".
    QTest::keyClick(dialog.Edit_From, Qt::Key_A);
    EXPECT_EQ(dialog.Edit_From->text(), QStringLiteral("1"));
    dialog.Edit_From->setText(QStringLiteral("9"));
    // 9 is outside 1..5, so one warning is shown and the dialog is not accepted.
    dialog.Btn_OK->click();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, QStringLiteral("\"Pages From\" must be between 1 and 5"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.Edit_From->setText(QStringLiteral("4"));
    dialog.Edit_To->setText(QStringLiteral("2"));
    dialog.RBtn_Two->setChecked(true);
    dialog.RBtn_RCollate->setChecked(true);
    // With from = 4 and to = 2, the request becomes pages 4 to 4.
    dialog.Btn_OK->click(); // "to" below "from" takes from's value
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const PrintPlan::Request request = dialog.request();
    EXPECT_EQ(request.from, 4);
    EXPECT_EQ(request.to, 4);
    EXPECT_EQ(request.collate, PrintPlan::ReverseCollate);
    // Reverse collate is stored as collate style 2.
    EXPECT_EQ(m_settings->preferences().collateStyle, 2);
    // Pages per sheet is remembered for the next dialog.
    TFPrintOptions again(5, m_settings.get());
    EXPECT_TRUE(again.RBtn_Two->isChecked());
    // The collate choice is restored along with pages per sheet.
    EXPECT_TRUE(again.RBtn_RCollate->isChecked());
}

TEST_F(WindowsTest, PrintRunOnAPrinter)
{
    // A printer writing PDF stands in for paper: one PDF page per sheet.
    auto test = testReport(Counts {1, 2, 0, 0, 0});
    // Cover 1 page plus Title 2 pages gives 3 report pages.
    const ReportPages pages(test->report);
    struct Case
    {
        PrintPlan::CollateStyle collate;
        int sheets, copyCount;
    };
    // Three pages at two per sheet make 2 sheets. Collated, both copies are drawn into the file (4
    // sheets, printer copy count 1). Uncollated, 2 sheets are drawn and the printer's copy count
    // is 2.
    for (const Case c : {Case {PrintPlan::Collate, 4, 1}, Case {PrintPlan::NoCollate, 2, 2}}) {
        QPrinter printer(QPrinter::HighResolution);
        // Each case writes its own file, named by the collate value.
        const QString name = m_dir.filePath(QStringLiteral("printed%1.pdf").arg(int(c.collate)));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(name);
        ASSERT_TRUE(TFPrintOptions::printReport(nullptr, pages, {1, 3, 2, 2, c.collate}, &printer));
        EXPECT_EQ(printer.copyCount(), c.copyCount);
        // Two pages per sheet prints in landscape.
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(pdfPageCount(name), c.sheets);
    }
}

TEST_F(WindowsTest, PreviewTabsNavigationZoomAndSettings)
{
    // Title 2 pages and Systems 3 pages give two tabs and 5 pages, with Systems on pages 3 to 5.
    auto test = testReport(Counts {0, 2, 3, 0, 0});
    const ReportPages pages(test->report);
    TFPropInspRptPreview preview(pages, m_settings.get(), QStringLiteral("  R-17 "),
                                 QStringLiteral("12 Elm"));
    preview.show();
    ASSERT_EQ(preview.TabControl_Documents->count(), 2);
    EXPECT_EQ(preview.TabControl_Documents->tabText(1), QStringLiteral("Systems"));
    EXPECT_EQ(preview.model().statusText(), QStringLiteral("Page 1 of 5"));
    EXPECT_FALSE(preview.Action_Previous->isEnabled());
    preview.Action_Next->trigger();
    preview.Action_Next->trigger();
    // Two Next steps from page 1 reach page 3, the first Systems page, so the Systems tab becomes
    // current.
    EXPECT_EQ(preview.model().absolutePage(), 3);
    EXPECT_EQ(preview.TabControl_Documents->currentIndex(), 1);
    preview.Action_Last->trigger();
    EXPECT_FALSE(preview.Action_Next->isEnabled());
    for (int i = 0; i < 3; ++i)
        preview.Action_Previous->trigger();
    // From the last page (5), three Previous steps reach page 2, back on the Title tab.
    EXPECT_EQ(preview.model().absolutePage(), 2);
    EXPECT_EQ(preview.TabControl_Documents->currentIndex(), 0);
    preview.Action_First->trigger();
    EXPECT_EQ(preview.model().absolutePage(), 1);
    EXPECT_EQ(preview.TabControl_Documents->currentIndex(), 0);

    // Fit height is the default: the combo is off until a fixed zoom.
    EXPECT_FALSE(preview.Combo_Zoom->isEnabled());
    // Zooming in leaves fit-height mode for a fixed zoom, which enables the combo.
    preview.Action_ZoomIn->trigger();
    EXPECT_TRUE(preview.Combo_Zoom->isEnabled());
    preview.Combo_Zoom->setEditText(QStringLiteral("500"));
    QTest::keyClick(preview.Combo_Zoom, Qt::Key_Return);
    // A typed zoom is clamped to 30..200, so 500 becomes 200 and 10 becomes 30.
    EXPECT_EQ(preview.model().zoom(), 200);
    preview.Combo_Zoom->setEditText(QStringLiteral("10"));
    QTest::keyClick(preview.Combo_Zoom, Qt::Key_Return);
    EXPECT_EQ(preview.model().zoom(), 30);
    preview.Action_Exit->trigger();
    // Closing in fixed-zoom mode stores stretch mode 0 along with the zoom.
    EXPECT_EQ(m_settings->printPreviewStretchMode(), 0);
    EXPECT_EQ(m_settings->printPreviewZoomLevel(), 30);

    // Closed in fit-width mode: 2 is stored, the zoom level stays.
    TFPropInspRptPreview second(pages, m_settings.get(), QString(), QString());
    second.show();
    // A new window starts at the stored zoom level.
    EXPECT_EQ(second.model().zoom(), 30);
    second.Action_FitWidth->trigger();
    // Rejecting the window also saves its mode.
    second.reject();
    EXPECT_EQ(m_settings->printPreviewStretchMode(), 2);
    EXPECT_EQ(m_settings->printPreviewZoomLevel(), 30);
}

TEST_F(WindowsTest, AdvancedDialogRowsMapToOptions)
{
    // Row 1 maps to full screen. Row -1 maps to outlines only when the flag is true, otherwise to
    // the normal view.
    EXPECT_EQ(TFPDFAdvanced::pageViewOfRow(1, true), PdfOptions::FullScreenView);
    EXPECT_EQ(TFPDFAdvanced::pageViewOfRow(-1, true), PdfOptions::OutlinesView);
    EXPECT_EQ(TFPDFAdvanced::pageViewOfRow(-1, false), PdfOptions::NormalView);
    // Font mode is not the row index: row 0 is 4, row 5 is 0, row 7 is 5, and row 4 is 3.
    EXPECT_EQ(TFPDFAdvanced::fontModeOfRow(0), 4);
    EXPECT_EQ(TFPDFAdvanced::fontModeOfRow(5), 0);
    EXPECT_EQ(TFPDFAdvanced::fontModeOfRow(7), 5);

    PdfOptions options;
    // This preset permission is kept and combined with the boxes ticked below.
    options.encryption = PdfOptions::AllowFormFilling;
    TFPDFAdvanced dialog(options, true);
    // The password fields' container stays disabled while the encrypt box is unticked.
    EXPECT_FALSE(dialog.Edit_PswdOwner->parentWidget()->isEnabled());
    dialog.CBox_EncryptPDFFile->setChecked(true);
    dialog.CBox_AllowPrinting->setChecked(true);
    dialog.RBtn_128bit->setChecked(true);
    dialog.Combo_FontMode->setCurrentIndex(4);
    dialog.Edit_PswdUser->setText(QStringLiteral("typed"));
    dialog.Btn_OK->click();
    EXPECT_EQ(dialog.options().encryption,
              PdfOptions::EncryptFile | PdfOptions::AllowPrinting | PdfOptions::AllowFormFilling);
    // The 128-bit choice maps to StrongSecurity.
    EXPECT_EQ(dialog.options().security, PdfOptions::StrongSecurity);
    EXPECT_EQ(dialog.options().fontMode, 3);
    EXPECT_EQ(dialog.options().userPassword, QStringLiteral("typed"));
}

class CreatePdfTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        WindowsTest::SetUp();
        // Cover 1 page plus Title 2 pages gives the "All 3 Pages" text.
        m_test = testReport(Counts {1, 2, 0, 0, 0});
        m_pages = std::make_unique<ReportPages>(m_test->report);
        m_context.report = m_pages.get();
        // The leading spaces and the slash make the default name R_17.pdf: trimmed, with "/"
        // replaced by "_".
        m_context.facts.reportNumber = QStringLiteral("  R/17");
        m_context.facts.firstClientLastName = QStringLiteral("Smith");
        m_context.facts.streetNumber = QStringLiteral("12");
        m_context.facts.streetName = QStringLiteral("Elm St");
        m_context.dataRoot = m_dir.path();
        m_context.documentsDir = m_dir.path() + QLatin1Char('/');
    }

    std::unique_ptr<TestReport> m_test;
    std::unique_ptr<ReportPages> m_pages;
    TFCreatePDF::Context m_context;
};

TEST_F(CreatePdfTest, WritesTheFileAndRemembersIt)
{
    ScriptedResponder responder;
    TFCreatePDF dialog(TFCreatePDF::ReportMode, m_context, m_settings.get());
    EXPECT_EQ(dialog.Edit_FileName->text(), m_dir.filePath(QStringLiteral("R_17.pdf")));
    EXPECT_EQ(dialog.RBtn_AllPages->text(), QStringLiteral("All 3 Pages"));
    EXPECT_EQ(dialog.excludedFonts().size(), 4);
    // Building the dialog writes the excluded-fonts file into dataRoot and loads 4 fonts from it.
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("PDFExcludedFonts.txt"))));
    dialog.lblUsePropertyAddressClick();
    EXPECT_EQ(dialog.Edit_FileName->text(), m_dir.filePath(QStringLiteral("12 Elm St.pdf")));
    // Choosing the address name stores default PDF filename choice 1.
    EXPECT_EQ(m_settings->defaultPDFFilename(), 1);
    // A name without an extension is written with ".pdf" added.
    dialog.Edit_FileName->setText(m_dir.filePath(QStringLiteral("typed")));
    dialog.Btn_OK->click();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, QStringLiteral("PDF file creation has completed successfully."));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(pdfPageCount(m_dir.filePath(QStringLiteral("typed.pdf"))), 3);
    EXPECT_EQ(m_settings->lastPDFExportFile(), m_dir.filePath(QStringLiteral("typed.pdf")));
}

TEST_F(CreatePdfTest, ExistingFileAndMissingFolder)
{
    QFile existing(m_dir.filePath(QStringLiteral("old.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    // The scripted No declines the overwrite, so the old file's bytes stay as they were.
    ScriptedResponder responder({MessageService::No});
    TFCreatePDF dialog(TFCreatePDF::ReportMode, m_context, m_settings.get());
    dialog.Edit_FileName->setText(existing.fileName());
    dialog.Btn_OK->click();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, QStringLiteral("File Exists.  Overwrite?"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("old"));
    dialog.Edit_FileName->setText(m_dir.filePath(QStringLiteral("missing/x.pdf")));
    dialog.Btn_OK->click();
    // A folder that does not exist gives a second message, and the dialog is still not accepted.
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(responder.shown()[1].text,
              QStringLiteral("File creation error: Directory specified does not exist."));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(CreatePdfTest, PasswordChosenFromTheListIsNotRemembered)
{
    ScriptedResponder responder;
    TFCreatePDF dialog(TFCreatePDF::ReportMode, m_context, m_settings.get());
    // The default user password is the client's last name in lower case, and the list starts
    // disabled.
    EXPECT_EQ(dialog.Combo_UserPswd->currentText(), QStringLiteral("smith"));
    EXPECT_FALSE(dialog.Combo_UserPswd->isEnabled());
    dialog.CBox_Encrypt->setChecked(true);
    EXPECT_TRUE(dialog.options().encryption & PdfOptions::EncryptFile);
    dialog.Edit_FileName->setText(m_dir.filePath(QStringLiteral("locked.pdf")));
    dialog.Btn_OK->click();
    // Only shows that the dialog reported something; what it said is not checked here.
    ASSERT_FALSE(responder.shown().empty());
    // No keyring in this test: nothing is remembered, and the list choice
    // was not to be remembered anyway.
    EXPECT_TRUE(m_settings->pdfCreation().userPassword.isEmpty());
    // The encrypt flag is stored even though the password is not.
    EXPECT_EQ(m_settings->pdfCreation().encryption & PdfOptions::EncryptFile, PdfOptions::EncryptFile);
}

TEST_F(CreatePdfTest, PreparedCommentsMode)
{
    // One document of 4 pages, "Comment 1" to "Comment 4".
    auto document = pagedDocument(QStringLiteral("Comment"), 4);
    PageLayout layout(*document);
    TFCreatePDF::Context context = m_context;
    // With no report, the dialog works from the prepared-comments layout alone.
    context.report = nullptr;
    context.preparedComments = &layout;
    ScriptedResponder responder;
    TFCreatePDF dialog(TFCreatePDF::PreparedCommentsMode, context, m_settings.get());
    // This mode hides the report-number choice and makes no outlines.
    EXPECT_TRUE(dialog.lblUseReportNumber->isHidden());
    EXPECT_FALSE(dialog.createOutlines());
    EXPECT_EQ(dialog.Edit_FileName->text(), m_dir.filePath(QStringLiteral("PreparedCommentsReport.pdf")));
    dialog.RBtn_Pages->setChecked(true);
    dialog.Edit_From->setText(QStringLiteral("2"));
    dialog.Edit_To->setText(QStringLiteral("3"));
    dialog.Btn_OK->click();
    // Pages 2 to 3 give a 2-page file.
    EXPECT_EQ(pdfPageCount(m_dir.filePath(QStringLiteral("PreparedCommentsReport.pdf"))), 2);
    // This mode remembers its file under its own setting, apart from the report export.
    EXPECT_EQ(m_settings->lastPCPDFExportFile(),
              m_dir.filePath(QStringLiteral("PreparedCommentsReport.pdf")));
}

} // namespace
