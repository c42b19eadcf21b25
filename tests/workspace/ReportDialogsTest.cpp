// The "New Report Properties" and "Clone Report Properties" dialogs, clicked
// and typed into: automatic numbers as the date changes, refused numbers,
// the layout and option choices, and the clone sources.

#include "CreationFixture.h"
#include "FakeDesktop.h"
#include "ReportCatalogue.h"
#include "ScriptedResponder.h"
#include "TFCloneReport.h"
#include "TFNewReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace ReportCatalogue;

namespace {

// Looks up a named child of the dialog. A missing one is recorded as a failure, but EXPECT_NE does
// not return, so the null pointer still reaches the caller.
template<typename T>
T *child(QWidget &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Uses a real mouse press and release, so the slots tied to clicked and toggled run as they do for
// a user. ASSERT_NE returns only from this helper, not from the calling test.
void click(QWidget &dialog, const char *name)
{
    QAbstractButton *button = child<QAbstractButton>(dialog, name);
    ASSERT_NE(button, nullptr);
    // A radio button or check box takes clicks on its box and its text
    // only, not on the rest of its row.
    const bool pushButton = qobject_cast<QPushButton *>(button) != nullptr;
    // Push buttons are clicked at their centre. Other buttons are clicked 6 pixels from the left
    // edge and halfway down, where the indicator box sits.
    QTest::mouseClick(button, Qt::LeftButton, {},
                      pushButton ? button->rect().center() : QPoint(6, button->height() / 2));
}

// Clears the field, then types the text key by key, so the edit's maxLength and its text-change
// handling apply as they do for typed input. An empty text leaves the field empty.
void typeNumber(QWidget &dialog, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(dialog, "Edit_ReportNo");
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Today's automatic number of Ann B Lee with the default format.
QString todays(int counter, const QDate &date = QDate::currentDate())
{
    // The counter is zero-padded to two digits: counter 2 gives the suffix "-02" and counter 12
    // gives "-12". The date defaults to today, read when the function is called.
    return QStringLiteral("ABL") + date.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral("-%1").arg(counter, 2, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(CreationTest, NewReportDialogCreatesTheChosenReport)
{
    // One report already has today's first number, so the dialog must propose counter 2. The
    // current report number is set to a known value first, so that the later check proves the
    // dialog switched it.
    addReport(todays(1));
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));
    TFNewReport dialog(&m_workspace);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New Report Properties"));
    QLineEdit *number = child<QLineEdit>(dialog, "Edit_ReportNo");
    EXPECT_EQ(number->text(), todays(2));
    // The length limit of the field follows the data's report number width.
    EXPECT_EQ(number->maxLength(), m_data.ReportNumberWidth());
    QDateEdit *date = child<QDateEdit>(dialog, "DateEdit_InspDate");
    EXPECT_EQ(date->date(), QDate::currentDate());
    EXPECT_TRUE(date->displayFormat().contains(QLatin1String("yyyy")));
    {
        // The fakes live only inside this block. Help must open exactly one URL, and its fragment
        // must name this dialog's topic.
        FakeGuide guide;
        FakeDesktop desktop;
        child<QPushButton>(dialog, "Btn_Help")->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("NewReport"));
    }
    // The defaults: pre-check Inspected, the legacy layout.
    EXPECT_TRUE(child<QRadioButton>(dialog, "RBtn_PreCheckI")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "rbReportViewLegacy")->isChecked());
    EXPECT_EQ(child<QRadioButton>(dialog, "rbReportView7A1")->text(),
              QStringLiteral("TREC REI 7A-1 Report Layout"));
    EXPECT_EQ(child<QRadioButton>(dialog, "RBtn_ClearAllFields")->text(),
              QStringLiteral("Clear all fields (Only Optional Systems set to Not Present)"));

    // Each change of the date numbers again, for that date.
    const QDate later = QDate::currentDate().addDays(3);
    // No report exists for the date three days on, so the counter starts again at 1 for that date.
    date->setDate(later);
    EXPECT_EQ(number->text(), todays(1, later));

    click(dialog, "rbReportView7A1");
    click(dialog, "RBtn_PreCheckNP");
    // The responder records every message box that the OK path shows. An empty record means the
    // number was accepted without complaint.
    ScriptedResponder answers;
    click(dialog, "Btn_OK");
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // The session holds report numbers in padded form, so the expected value goes through padded.
    EXPECT_EQ(session()->currentReportNumber(), padded(todays(1, later)));
    // The chosen layout ends up in the new record's FeeCharged field, and the Not Present
    // pre-check ends up in the FndFlg section flags.
    EXPECT_EQ(storedInteger(todays(1, later), "FeeCharged"), TrecRei7A1);
    EXPECT_EQ(sectionFlags(todays(1, later), QStringLiteral("FndFlg")), NotPresent);
    // The preferences keep both choices: 0 for the Not Present pre-check and 1 for the 7A-1
    // layout.
    EXPECT_EQ(settings()->preferences().preCheckOption, 0);
    EXPECT_EQ(settings()->preferences().piReportView, 1);

    // The next dialog starts with those choices.
    TFNewReport again(&m_workspace);
    // The second dialog is never shown. Its constructor alone must read the saved preferences back
    // into the radio buttons.
    EXPECT_TRUE(child<QRadioButton>(again, "RBtn_PreCheckNP")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(again, "rbReportView7A1")->isChecked());
}

TEST_F(CreationTest, NewReportDialogRunningNumbers)
{
    // With a running-number format, the number comes from the global last value: a stored 41 makes
    // the dialog show 042.
    setFormat(QStringLiteral("i-###"));
    m_workspace.globalSettings()->setLastAutoIncReportNumberValue(41);
    TFNewReport dialog(&m_workspace);
    dialog.show();
    QLineEdit *number = child<QLineEdit>(dialog, "Edit_ReportNo");
    EXPECT_EQ(number->text(), QStringLiteral("L-042"));
    // A running number goes on whatever the date, even when the first one
    // was not used.
    child<QDateEdit>(dialog, "DateEdit_InspDate")->setDate(QDate(2020, 1, 1));
    // Changing the date takes the next value, 43, and stores it at once, even though 42 was never
    // given to a report.
    EXPECT_EQ(number->text(), QStringLiteral("L-043"));
    EXPECT_EQ(m_workspace.globalSettings()->lastAutoIncReportNumberValue(), 43);
}

TEST_F(CreationTest, NewReportDialogRefusesTakenNumbers)
{
    struct Case
    {
        const char *typed;
        const char *message;
    } cases[] = {
        {"", "\"Report Number\" is a required field"},
        {"TAKEN", "The report number specified is already in use."},
        {"gone", "The report number specified is in use by a report that has been marked for deletion."},
    };
    // The stored numbers differ in case from the typed ones, so a match must ignore case. "GONE"
    // is only marked for deletion, so its number still counts as taken, with its own message.
    addReport(QStringLiteral("taken"));
    addReport(QStringLiteral("GONE"));
    deleteReport(QStringLiteral("GONE"));
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));
    // Captured so the test can prove that refused attempts and Cancel add no record.
    const quint32 records = m_data.DSet_PropDB.recordCount();
    TFNewReport dialog(&m_workspace);
    dialog.show();
    // Each case types a number, clicks OK and expects one message that starts with the given text.
    // The dialog must stay open and give focus back to the number field.
    for (const Case &c : cases) {
        typeNumber(dialog, QLatin1String(c.typed));
        // Focus is moved off the number field first, so the focus check afterwards shows the
        // dialog moved it back.
        child<QDateEdit>(dialog, "DateEdit_InspDate")->setFocus();
        ScriptedResponder answers;
        click(dialog, "Btn_OK");
        ASSERT_EQ(answers.shown().size(), 1u) << c.typed;
        EXPECT_TRUE(answers.shown().front().text.startsWith(QLatin1String(c.message))) << c.typed;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, "Edit_ReportNo"));
    }
    click(dialog, "Btn_Cancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Neither the refused attempts nor Cancel may create a record or change the current report.
    EXPECT_EQ(m_data.DSet_PropDB.recordCount(), records);
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("before")));
}

TEST_F(CreationTest, NewReportDialogWithoutFreeNumber)
{
    // This format has no counter symbols, so it yields one fixed number. Once that number is
    // taken, no free number exists.
    setFormat(QStringLiteral("REPORT"));
    addReport(QStringLiteral("REPORT"));
    // The responder exists before the dialog because the warning appears during construction,
    // before the dialog is shown.
    ScriptedResponder answers;
    TFNewReport dialog(&m_workspace);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Warning);
    EXPECT_TRUE(child<QLineEdit>(dialog, "Edit_ReportNo")->text().isEmpty());
}

TEST_F(CreationTest, CloneDialogFromTheSelectedReport)
{
    // The comment is RTF kept as raw bytes, so the clone's memo can be compared byte for byte.
    const QByteArray comment = "{\\rtf1\\ansi Cracked slab\\par}";
    // The source is locked and uses the 7A-1 layout. With conversion checked, the clone must get
    // the 7.2 layout instead.
    addReport(QStringLiteral("SRC"), {{"FndCmt", QString::fromLatin1(comment)}}, ReportLocked | TrecRei7A1);
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));
    TFCloneReport dialog(&m_workspace, padded(QStringLiteral("SRC")));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Clone Report Properties"));
    // The clone dialog also proposes an automatic number. No report has today's number yet, so it
    // shows counter 1.
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit_ReportNo")->text(), todays(1));
    // Without recent sources only the selected report can be cloned.
    EXPECT_FALSE(child<QRadioButton>(dialog, "RBtn_Previous")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(dialog, "Combo_CloneMRU")->isEnabled());
    EXPECT_EQ(child<QComboBox>(dialog, "Combo_CloneMRU")->count(), 0);
    EXPECT_TRUE(child<QRadioButton>(dialog, "RBtn_Selected")->isChecked());
    QLabel *panel = child<QLabel>(dialog, "Panel_SelectedRpt");
    EXPECT_EQ(panel->text(), QStringLiteral("SRC"));
    // The tooltip gives the source's name, street, and city and state, one per line.
    EXPECT_EQ(panel->toolTip(), QStringLiteral("John Smith\n1234 Elm St\nDallas, TX"));
    {
        FakeGuide guide;
        FakeDesktop desktop;
        child<QPushButton>(dialog, "Btn_Help")->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("CloneReport"));
    }

    typeNumber(dialog, QStringLiteral("copy-1"));
    // A single click checks the conversion box, which starts unchecked.
    click(dialog, "cbConvertTo72");
    ScriptedResponder answers;
    click(dialog, "Btn_OK");
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("copy-1")));
    // The clone leaves CLName empty, although the source's tooltip showed a name. Not every field
    // is copied.
    EXPECT_EQ(stored(QStringLiteral("copy-1"), "CLName"), QString());
    EXPECT_EQ(storedInteger(QStringLiteral("copy-1"), "FeeCharged"), TrecRei72);
    XbTable &t = m_data.DSet_PropDB;
    ASSERT_TRUE(find(t, QStringLiteral("copy-1")));
    // The memo is copied unchanged, byte for byte.
    EXPECT_EQ(t.memo(t.field(QStringLiteral("FndCmt"))), comment);
    // The source goes into the recent list in padded form. A cloneSelection of 1 records that
    // Selected was the choice.
    EXPECT_EQ(settings()->cloning().cloneMRU, QStringList({padded(QStringLiteral("SRC"))}));
    EXPECT_EQ(settings()->cloning().cloneSelection, 1);
}

TEST_F(CreationTest, CloneDialogFromARecentSource)
{
    // OLD has its own last name and city, so its tooltip can be told apart from the default one.
    addReport(QStringLiteral("OLD"),
              {{"CLName", QStringLiteral("Brown")}, {"PCity", QStringLiteral("Austin")}});
    addReport(QStringLiteral("SEL"));
    CloneSettings cloning;
    // One entry names an existing report and one names no report at all. The dialog drops the
    // second, so the list holds one item.
    cloning.cloneMRU = {padded(QStringLiteral("OLD")), QStringLiteral("missing")};
    settings()->setCloning(cloning);
    session()->setCurrentReportNumber(padded(QStringLiteral("before")));

    TFCloneReport dialog(&m_workspace, padded(QStringLiteral("SEL")));
    dialog.show();
    QRadioButton *previous = child<QRadioButton>(dialog, "RBtn_Previous");
    QComboBox *recent = child<QComboBox>(dialog, "Combo_CloneMRU");
    // When a recent source is usable, Previous starts checked and the list is enabled.
    EXPECT_TRUE(previous->isChecked());
    EXPECT_TRUE(recent->isEnabled());
    ASSERT_EQ(recent->count(), 1);
    EXPECT_EQ(recent->currentText(), QStringLiteral("OLD"));
    EXPECT_EQ(recent->toolTip(), QStringLiteral("John Brown\n1234 Elm St\nAustin, TX"));
    // Each radio button switches the list's enabled state, in both directions.
    click(dialog, "RBtn_Selected");
    EXPECT_FALSE(recent->isEnabled());
    click(dialog, "RBtn_Previous");
    EXPECT_TRUE(recent->isEnabled());

    // The chosen source deleted meanwhile: the dialog says so and stays.
    deleteReport(QStringLiteral("OLD"));
    {
        // The source was deleted after the dialog filled its list. OK must report this, leave the
        // dialog open and keep the current report unchanged.
        ScriptedResponder answers;
        click(dialog, "Btn_OK");
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(
            answers.shown().front().text,
            QStringLiteral("Error locating the last used report number.  The report number may have been "
                           "deleted by another application."));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(session()->currentReportNumber(), padded(QStringLiteral("before")));
    }
    // Falling back to the selected report succeeds with today's first number. The recent list is
    // then left holding only SEL.
    click(dialog, "RBtn_Selected");
    ScriptedResponder answers;
    click(dialog, "Btn_OK");
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(session()->currentReportNumber(), padded(todays(1)));
    EXPECT_EQ(settings()->cloning().cloneMRU, QStringList({padded(QStringLiteral("SEL"))}));

    // All recent sources gone: the list is empty and disabled.
    deleteReport(QStringLiteral("SEL"));
    // With SEL deleted as well, nothing in the recent list exists, so Previous is disabled. The
    // fresh clone holds counter 1, so counter 2 comes next.
    TFCloneReport next(&m_workspace, padded(todays(1)));
    EXPECT_FALSE(child<QRadioButton>(next, "RBtn_Previous")->isEnabled());
    EXPECT_EQ(child<QComboBox>(next, "Combo_CloneMRU")->count(), 0);
    EXPECT_TRUE(child<QRadioButton>(next, "RBtn_Selected")->isChecked());
    EXPECT_EQ(child<QLineEdit>(next, "Edit_ReportNo")->text(), todays(2));
}
