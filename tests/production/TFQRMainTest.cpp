// The report production dialog on a sample report: the boxes as the report
// stands, the TREC warning, the preview built once and built again after a
// change, and the suppression kept.

#include "TFQRMain.h"
#include "AppSettings.h"
#include "FakeDesktop.h"
#include "ReportProduction.h"
#include "SampleReport.h"
#include "ScriptedResponder.h"
#include "TFPropInspRptPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ReportCatalogue;
using MS = MessageService;

namespace {

// Each test gets a new fixture, so the temporary folder and the program run last for one test
// only; a test that calls open() several times adds all its reports to the same run.
class TFQRMainTest : public ::testing::Test
{
protected:
    // Adds a report numbered "R-" plus the layout's code, with the row's state and flags, opens
    // it, fills it with the sample sections and comments, and only then reads the macro sources,
    // folders and PDF facts from the workspace, so the dialog's context reflects the committed
    // sample report.
    std::unique_ptr<TFQRMain> open(const LayoutReport &report)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void and this one returns the dialog.
        EXPECT_TRUE(m_dir.isValid());
        // The run is built on the first call only, in a profile that also holds the installed
        // templates and the broken-link picture.
        if (!m_run)
            m_run = std::make_unique<ProgramRun>(profileWithTemplates(m_dir));
        // The number comes from the layout's code, so the three layouts opened by
        // BoxesAsTheReportStands get three separate reports in one run.
        const QString number = QStringLiteral("R-") + layoutCode(report.layout);
        m_run->addReport(number, report.flags, QLatin1String(report.state));
        m_run->open(number);
        fillSampleReport(*m_run, report.layout);
        TFQRMain::Context context;
        context.sources = ReportProduction::macroSources(m_run->workspace);
        context.folders = m_run->workspace.folders();
        context.facts = ReportProduction::pdfFacts(m_run->workspace);
        auto dialog = std::make_unique<TFQRMain>(context, m_run->settings());
        dialog->show();
        return dialog;
    }

    // Picks the row of layoutReports() for a layout; a layout missing from that list falls back to
    // its first row, the XX layout with state "NY" and no flags.
    static LayoutReport layout(Layout layout)
    {
        for (const LayoutReport &report : layoutReports()) {
            if (report.layout == layout)
                return report;
        }
        return layoutReports().constFirst();
    }

    // Declared before m_run, so the run is destroyed before its folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramRun> m_run;
};

} // namespace

TEST_F(TFQRMainTest, BoxesAsTheReportStands)
{
    // One row per layout: the template name shown, the label of the box that covers vacuum or
    // security systems, and whether Not Present suppression is offered; where it is offered, it is
    // also expected to start ticked.
    struct Case
    {
        Layout layout;
        const char *templateName;
        const char *vacuumOrSecurity;
        bool suppressEnabled;
    } cases[] = {
        {Layout::XX, "Non-State Specific", "Security Systems", true},
        {Layout::TX, "Texas", "Security Systems", false},
        {Layout::TX7A1, "Texas", "Whole-House Vacuum Systems", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(layoutCode(c.layout).toStdString());
        // Each pass adds and opens another report in the fixture's single run and builds a new
        // dialog on it.
        auto dialog = open(layout(c.layout));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print/Create Property Inspection Report"));
        EXPECT_EQ(dialog->Panel_Template->text(), QLatin1String(c.templateName));
        EXPECT_EQ(dialog->CBox_SecurityOrVacuum->text(), QLatin1String(c.vacuumOrSecurity));
        EXPECT_TRUE(dialog->CBox_CoverPage->isChecked());
        EXPECT_TRUE(dialog->CBox_StandardSystems->isChecked());
        EXPECT_TRUE(dialog->CBox_Summary->isChecked());
        EXPECT_FALSE(dialog->CBox_WDI->isChecked()) << "the WDI form is empty";
        EXPECT_TRUE(dialog->CBox_Sprinkler->isChecked());
        EXPECT_FALSE(dialog->CBox_FireProtectionOrOtherAppliances->isChecked()) << "flagged Not Present";
        // Both Texas layouts expect the box disabled and unticked; only the XX layout offers it.
        EXPECT_EQ(dialog->CBox_SuppressNPItems->isEnabled(), c.suppressEnabled);
        EXPECT_EQ(dialog->CBox_SuppressNPItems->isChecked(), c.suppressEnabled);
    }
}

// Clearing the standard systems of a TREC report asks first; Cancel puts
// the tick back.
TEST_F(TFQRMainTest, TrecWarningOnStandardSystems)
{
    auto dialog = open(layout(Layout::TX72));
    // Answers are given in order: the first warning gets Cancel, the second Ok.
    ScriptedResponder answers({MS::Cancel, MS::Ok});
    dialog->CBox_StandardSystems->click();
    EXPECT_TRUE(dialog->CBox_StandardSystems->isChecked());
    dialog->CBox_StandardSystems->click();
    EXPECT_FALSE(dialog->CBox_StandardSystems->isChecked());
    // Two messages for two clicks, so the warning is shown each time the box is cleared, not only
    // the first time.
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[0].kind, MS::Warning);
    EXPECT_TRUE(answers.shown()[0].text.startsWith(
        QStringLiteral("Creation of TREC REI 7x reports without sections I")));
}

// Preview shows page 1 of the built report; the documents are kept for the
// next command and built again after a box changes.
TEST_F(TFQRMainTest, PreviewBuildsOnce)
{
    auto dialog = open(layout(Layout::XX));
    QString status;
    // The preview opens once the report is built (the build itself shows a
    // progress window meanwhile).
    const auto closePreview = [&status, &dialog] {
        // The timer must be started before the preview button is clicked, because click() does not
        // return while the modal preview is open; it is parented to the dialog.
        auto *timer = new QTimer(dialog.get());
        timer->start(20);
        // tries counts the polls: 500 polls at 20 ms each give up after about ten seconds; while
        // the build's progress window is the active modal widget, the cast yields null and polling
        // goes on.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &status, tries = 0]() mutable {
            auto *preview = qobject_cast<TFPropInspRptPreview *>(QApplication::activeModalWidget());
            if (!preview && ++tries < 500)
                return;
            // deleteLater rather than delete, because this code is running inside the timer's own
            // timeout slot.
            timer->deleteLater();
            if (!preview)
                return;
            // Every status bar label is appended followed by '|', so a 12-page report reads "Page
            // 1 of 12|" and then whatever other labels follow.
            for (QLabel *label : preview->StatusBar->findChildren<QLabel *>())
                status += label->text() + QLatin1Char('|');
            preview->reject();
        });
    };
    closePreview();
    dialog->Btn_PrintPreview->click();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Page 1 of %1|").arg(dialog->assembly()->totalPages())))
        << status.toStdString();
    EXPECT_TRUE(dialog->Btn_Close->isEnabled()) << "the buttons come back";
    // The address of the built pages is kept so the second preview can be checked to reuse them
    // rather than build new ones.
    const ReportPages *built = dialog->assembly()->pages();
    ASSERT_TRUE(built);
    closePreview();
    dialog->Btn_PrintPreview->click();
    EXPECT_EQ(dialog->assembly()->pages(), built);
    // Changing any box throws away the built documents, so the next command builds them again.
    dialog->CBox_CoverPage->click();
    EXPECT_FALSE(dialog->assembly()->isBuilt());
}

// "Suppress any sections that are marked as Not Present" is kept when the
// dialog closes.
TEST_F(TFQRMainTest, SuppressionKept)
{
    auto dialog = open(layout(Layout::XX));
    // The XX layout offers suppression, ticked from the stored preference.
    ASSERT_TRUE(dialog->CBox_SuppressNPItems->isChecked());
    dialog->CBox_SuppressNPItems->click();
    dialog->Btn_Close->click();
    EXPECT_FALSE(m_run->settings()->preferences().suppressNPSections);
}

// Help opens the guide at the printing topic.
TEST_F(TFQRMainTest, HelpOpensTheGuide)
{
    auto dialog = open(layout(Layout::XX));
    // The fake guide and the fake desktop record the link that Help opens instead of opening it.
    FakeGuide guide;
    FakeDesktop desktop;
    dialog->Btn_Help->click();
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("Printing"));
}
