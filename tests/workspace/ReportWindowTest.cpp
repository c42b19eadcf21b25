// The main window with a report open: the tree and its pages, the client
// and property pages typed into, saving, discarding, the locked report.

#include "AppSettings.h"
#include "GeneralInfoPages.h"
#include "GlobalSettings.h"
#include "MaskedLineEdit.h"
#include "ReportNumbers.h"
#include "ReportSession.h"
#include "ReportWindowFixture.h"
#include "ScriptedResponder.h"
#include "TFReportFolders.h"
#include "TFReportLockedPrompt.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

TEST_F(ReportWindowTest, TypeSaveDiscardAndReopen)
{
    auto w = startWithReport(QStringLiteral("100"), smith);
    ReportSession *session = w->workspace()->session();
    ASSERT_TRUE(session->isReportOpen());
    EXPECT_FALSE(find<QLabel>(*w, "Label_NoReportOpen")->isVisibleTo(w.get()));
    EXPECT_EQ(find<QLabel>(*w, "Panel_ReportNumber")->text(), QStringLiteral("100"));
    EXPECT_EQ(find<QLabel>(*w, "Panel_ClientName")->text(), QStringLiteral("John Smith"));
    EXPECT_EQ(find<QLabel>(*w, "Panel_Property")->text(), QStringLiteral("1234 Elm St, Dallas, TX"));
    EXPECT_TRUE(find<QScrollArea>(*w, "ScrollBox_GIClientDetails")->isVisibleTo(w.get()));
    EXPECT_EQ(w->currentTree()->currentItem()->text(0), QStringLiteral("Client Details"));
    // Client Details starts with icon 9.
    EXPECT_EQ(iconOf(*w, 1), 9);
    auto *firstName = find<QLineEdit>(*w, "Edit_CDFName1");
    EXPECT_EQ(firstName->text(), QStringLiteral("John"));
    QAction *save = w->action(QStringLiteral("SaveButton"));
    // Save stays disabled until something changes.
    EXPECT_FALSE(save->isEnabled());

    // The cursor goes after the four letters of "John", so the typed "ny" makes "Johnny".
    firstName->setCursorPosition(4);
    typeInto(firstName, QStringLiteral("ny"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("Menu_SaveChanges"))->isEnabled());
    EXPECT_TRUE(w->settings()->notes().savePending);
    // The header shows the typed name at once, before any save.
    EXPECT_EQ(find<QLabel>(*w, "Panel_ClientName")->text(), QStringLiteral("Johnny Smith"));
    auto *phone = find<MaskedLineEdit>(*w, "MEdit_CDPhoneDay");
    // The cursor moves to the start of the mask so the ten digits fill it, giving "(214)555-1212".
    phone->home(false);
    typeInto(phone, QStringLiteral("2145551212"));
    save->trigger();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(w->settings()->notes().savePending);
    EXPECT_EQ(stored(QStringLiteral("100"), "CFName"), QStringLiteral("Johnny"));
    EXPECT_EQ(stored(QStringLiteral("100"), "CPhone"), QStringLiteral("(214)555-1212"));
    EXPECT_EQ(stored(QStringLiteral("100"), "CEmail"), QString()); // a single blank

    // Discarding brings the stored values back into the boxes.
    firstName->selectAll();
    typeInto(firstName, QStringLiteral("Bob"));
    ASSERT_TRUE(save->isEnabled());
    // The discard brings back the last saved value, "Johnny", not the one first loaded.
    session->DiscardChanges(true);
    EXPECT_EQ(firstName->text(), QStringLiteral("Johnny"));
    EXPECT_FALSE(save->isEnabled());

    // Opened again, the page shows what was saved.
    open(*w, QStringLiteral("100"));
    EXPECT_EQ(firstName->text(), QStringLiteral("Johnny"));
    EXPECT_EQ(phone->storedText(), QStringLiteral("(214)555-1212"));

    // Closing with changes asks; Yes saves them.
    firstName->selectAll();
    typeInto(firstName, QStringLiteral("Jim"));
    {
        ScriptedResponder answers({MessageService::Yes});
        w->close();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().text, QStringLiteral("Data has been modified, save changes?"));
    }
    EXPECT_EQ(stored(QStringLiteral("100"), "CFName"), QStringLiteral("Jim"));
}

// The property page: the same-address box, the state's postal mask, the
// layout and the header that follow the property.
TEST_F(ReportWindowTest, PropertyPageFollowsTheClient)
{
    // The client and property addresses are the same, so the page starts with the same-address box
    // ticked.
    auto w = startWithReport(QStringLiteral("200"),
                             {{"CAdr1No", QStringLiteral("1234")},
                              {"CAdr1Name", QStringLiteral("Elm St")},
                              {"CCity", QStringLiteral("Dallas")},
                              {"CState", QStringLiteral("TX")},
                              {"PAdr1No", QStringLiteral("1234")},
                              {"PAdr1Name", QStringLiteral("Elm St")},
                              {"PCity", QStringLiteral("Dallas")},
                              {"PState", QStringLiteral("TX")}});
    clickNode(*w, 2);
    EXPECT_TRUE(find<QScrollArea>(*w, "ScrollBox_GIProperty")->isVisibleTo(w.get()));
    auto *same = find<QCheckBox>(*w, "CBox_PILocation");
    EXPECT_TRUE(same->isChecked());
    // While the box is ticked, the property's own address is disabled.
    EXPECT_FALSE(find<QLineEdit>(*w, "Edit_PIAddress1")->isEnabled());

    // The client moves to Ontario: both postal masks and the property follow.
    clickNode(*w, 1);
    auto *clientState = find<QComboBox>(*w, "Combo_CDState");
    // Changing the client's state to ON carries over to the property, because the same-address box
    // is ticked.
    clientState->setCurrentIndex(clientState->findText(QStringLiteral("ON")));
    EXPECT_EQ(find<QComboBox>(*w, "Combo_PIState")->currentText(), QStringLiteral("ON"));
    EXPECT_EQ(find<MaskedLineEdit>(*w, "MEdit_CDZip")->editMask(), GeneralInfo::CanadianPostalMask);
    EXPECT_EQ(find<MaskedLineEdit>(*w, "MEdit_PIZip")->editMask(), GeneralInfo::CanadianPostalMask);
    EXPECT_EQ(w->workspace()->session()->layout(), ReportCatalogue::Layout::CAN);
    EXPECT_EQ(find<QLabel>(*w, "Panel_Property")->text(), QStringLiteral("1234 Elm St, Dallas, ON"));
    auto *zip = find<MaskedLineEdit>(*w, "MEdit_CDZip");
    zip->home(false);
    // The postal mask upper-cases the letters and puts the space in: "k1a0b1" is stored as "K1A
    // 0B1".
    typeInto(zip, QStringLiteral("k1a0b1"));
    EXPECT_EQ(zip->storedText(), QStringLiteral("K1A 0B1"));

    // Leaving the page stores both: the property kept the client's address.
    clickNode(*w, 5);
    ASSERT_TRUE(w->workspace()->session()->SaveReport());
    EXPECT_EQ(stored(QStringLiteral("200"), "PState"), QStringLiteral("ON"));
    EXPECT_EQ(stored(QStringLiteral("200"), "PZip"), QStringLiteral("K1A 0B1"));
    EXPECT_EQ(stored(QStringLiteral("200"), "CZip"), QStringLiteral("K1A 0B1"));
    // The property moved to Ontario: the report opens in the Canadian layout.
    open(*w, QStringLiteral("200"));
    EXPECT_EQ(w->workspace()->session()->openedLayout(), ReportCatalogue::Layout::CAN);
}

// Nodes, combo boxes and the Goto menu choose the same pages.
TEST_F(ReportWindowTest, TreeComboBoxesAndGotoAgree)
{
    auto w = startWithReport(QStringLiteral("300"), smith);
    auto *category = find<QComboBox>(*w, "Combo_Category");
    auto *section = find<QComboBox>(*w, "Combo_Section");
    struct Case
    {
        int node;
        int category;
        // An empty section means the section box is disabled for that node.
        const char *section; // empty: no section list
    } cases[] = {
        {5, 0, ""},
        {7, 1, ""},
        {8, 2, "A. Foundations"},
        {11, 2, "C. Roof Covering"},
        {23, 4, "A. Heating Equipment"},
        {44, 6, "L. Other Built-in Appliances"},
        {55, 8, ""},
        {57, 9, ""},
    };
    for (const Case &c : cases) {
        clickNode(*w, c.node);
        EXPECT_TRUE(find<QWidget>(*w, "Panel_InspectionReport")->isVisibleTo(w.get())) << c.node;
        EXPECT_EQ(category->currentIndex(), c.category) << c.node;
        // A section is expected exactly when its text is not empty.
        EXPECT_EQ(section->isEnabled(), *c.section != 0) << c.node;
        if (*c.section) {
            EXPECT_EQ(section->currentText(), QLatin1String(c.section)) << c.node;
        }
        EXPECT_FALSE(find<QScrollArea>(*w, "ScrollBox_GIClientDetails")->isVisibleTo(w.get()));
    }
    QMenu *gotoMenu = w->findChild<QMenu *>(QStringLiteral("Menu_Goto"));
    ASSERT_TRUE(gotoMenu);
    EXPECT_TRUE(gotoMenu->isEnabled());
    // The Goto action "Goto_303" must select Ducts and Vents, in category 4 and at tree node 26.
    QAction *ducts = w->findChild<QAction *>(QStringLiteral("Goto_303"));
    ASSERT_TRUE(ducts);
    ducts->trigger();
    EXPECT_EQ(category->currentIndex(), 4);
    EXPECT_EQ(section->currentText(), QStringLiteral("C. Ducts and Vents"));
    EXPECT_EQ(w->currentTree()->currentItem(), w->treeNode(26));

    // A TREC 7A-1 report (flags 96: 7A-1 wins) has the other tree.
    addReport(QStringLiteral("301"), {{"PState", QStringLiteral("TX")}}, 96);
    open(*w, QStringLiteral("301"));
    EXPECT_EQ(w->currentTree()->objectName(), QStringLiteral("TreeView_7A1or72"));
    EXPECT_FALSE(find<QTreeWidget>(*w, "TreeView1")->isVisibleTo(w.get()));
    // In this tree, node 54 is in category 8 and node 17 is the stairways section.
    clickNode(*w, 54);
    EXPECT_EQ(category->currentIndex(), 8);
    clickNode(*w, 17);
    EXPECT_EQ(section->currentText(), QStringLiteral("I. Stairways (Interior & Exterior)"));
}

TEST_F(ReportWindowTest, IconsAndHeaderOfTheRecord)
{
    // FndFlg holds one character whose code is Completed | Inspected.
    const QString completeInspected(QChar(ReportCatalogue::Completed | ReportCatalogue::Inspected));
    auto w = startWithReport(QStringLiteral("400"),
                             {{"CCompany", QStringLiteral("A&B Builders")},
                              {"CPhone", QStringLiteral("(214)555-1212")},
                              {"FndFlg", completeInspected},
                              {"PState", QStringLiteral("AZ")}},
                             ReportCatalogue::CoverPageComplete);
    // With no client name, the header shows the company.
    EXPECT_EQ(find<QLabel>(*w, "Panel_ClientName")->text(), QStringLiteral("A&B Builders"));
    EXPECT_EQ(iconOf(*w, 1), 9); // the company and a phone
    EXPECT_EQ(iconOf(*w, 2), 8); // no property
    EXPECT_EQ(iconOf(*w, 5), 10); // cover complete, empty
    EXPECT_EQ(iconOf(*w, 9), 10); // foundations complete, empty
    EXPECT_EQ(iconOf(*w, 10), 8);
    EXPECT_EQ(iconOf(*w, 6), ReportCatalogue::FolderIcon);
    // The tree node's label is shorter than the section text "L. Other Built-in Appliances" that
    // the same node shows in the section box.
    EXPECT_EQ(w->treeNode(44)->text(0), QStringLiteral("L. Other Appliances"));
}

// A locked report is explained once, cannot be typed into, never saves.
TEST_F(ReportWindowTest, LockedReport)
{
    auto w = startWindow();
    addReport(QStringLiteral("500"), smith, ReportCatalogue::ReportLocked);
    bool explained = false;
    // The zero timer fires inside the modal prompt's event loop, so the lambda sees the open
    // prompt, ticks "never again" and accepts it.
    QTimer::singleShot(0, w.get(), [&] {
        auto *prompt = qobject_cast<TFReportLockedPrompt *>(QApplication::activeModalWidget());
        ASSERT_TRUE(prompt);
        explained = true;
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Report Locked: 500"));
        prompt->findChild<QCheckBox *>(QStringLiteral("CBox_NeverAgain"))->setChecked(true);
        prompt->accept();
    });
    open(*w, QStringLiteral("500"));
    EXPECT_TRUE(explained);
    // Ticking "never again" turns off the explanation for later locked reports.
    EXPECT_FALSE(w->settings()->notes().explainLockedReports);
    EXPECT_EQ(find<QLabel>(*w, "Panel_ReportNumber")->toolTip(),
              QStringLiteral("Report Number 500 is locked"));
    // The client page is disabled, so nothing can be typed into it.
    EXPECT_FALSE(find<QScrollArea>(*w, "ScrollBox_GIClientDetails")->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("SaveButton"))->isEnabled());
}

// A city not in the list is offered for it when the box is left; one in
// it (in any case) is not.
TEST_F(ReportWindowTest, NewCityIsOfferedForTheList)
{
    auto w = startWithReport(QStringLiteral("600"), smith);
    // Dallas is put in the cities list and the pages' city boxes are refreshed with it.
    w->workspace()->pulldowns().add(m_data, PulldownLists::Cities, QStringLiteral("Dallas"));
    w->generalPages()->refreshCities();
    auto *city = find<QComboBox>(*w, "Combo_CDCity");
    auto *email = find<QLineEdit>(*w, "Edit_CDEmail");
    struct Case
    {
        const char *typed;
        bool asked;
    } cases[] = {{"dallas", false}, {"Springfield", true}};
    // Leaving a box is a focus change, which needs the active window.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    for (const Case &c : cases) {
        // Each case answers Yes, so Springfield is added when it is offered.
        ScriptedResponder answers({MessageService::Yes});
        city->setFocus();
        city->lineEdit()->selectAll();
        QTest::keyClicks(city->lineEdit(), QLatin1String(c.typed));
        // Moving the focus to the e-mail box is what leaves the city box and triggers the offer.
        email->setFocus();
        EXPECT_EQ(answers.shown().size(), c.asked ? 1u : 0u) << c.typed;
    }
    EXPECT_TRUE(w->workspace()->pulldowns().containsIgnoringCase(PulldownLists::Cities,
                                                                 QStringLiteral("Springfield")));
    // The property page's city box gets the new city as well.
    EXPECT_GE(find<QComboBox>(*w, "Combo_PICity")->findText(QStringLiteral("Springfield")), 0);
}

// A city added in the Pulldown Items Manager is offered by the client and
// property pages' city boxes at once, while the manager is still open.
TEST_F(ReportWindowTest, CityAddedInThePulldownManagerIsOfferedAtOnce)
{
    auto w = startWithReport(QStringLiteral("610"), smith);
    auto *city = find<QComboBox>(*w, "Combo_CDCity");
    // Round Rock must not be offered before the test adds it.
    ASSERT_EQ(city->findText(QStringLiteral("Round Rock")), -1);
    int offeredWhileOpen = -1;
    int propertyOffered = -1;
    // This timer fires inside the manager's modal loop; the inner timer, set before Add is
    // clicked, fires inside the item prompt, which types the city and confirms it.
    QTimer::singleShot(0, [&] {
        QWidget *manager = QApplication::activeModalWidget();
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->objectName(), QStringLiteral("FPulldownManager"));
        auto *lists = manager->findChild<QComboBox *>(QStringLiteral("Combo_Pulldown"));
        EXPECT_EQ(lists->currentText(), QStringLiteral("Cities"));
        QTimer::singleShot(0, [] {
            QWidget *prompt = QApplication::activeModalWidget();
            ASSERT_TRUE(prompt);
            auto *edit = prompt->findChild<QLineEdit *>(QStringLiteral("Edit_Item"));
            ASSERT_TRUE(edit);
            QTest::keyClicks(edit, QStringLiteral("Round Rock"));
            QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("Btn_OK")), Qt::LeftButton);
        });
        QTest::mouseClick(manager->findChild<QPushButton *>(QStringLiteral("Btn_Add")), Qt::LeftButton);
        // Both city boxes are read after Add returns but before Close, so they must offer the city
        // while the manager is still open.
        offeredWhileOpen = city->findText(QStringLiteral("Round Rock"));
        propertyOffered = find<QComboBox>(*w, "Combo_PICity")->findText(QStringLiteral("Round Rock"));
        QTest::mouseClick(manager->findChild<QPushButton *>(QStringLiteral("Btn_Close")), Qt::LeftButton);
    });
    w->action(QStringLiteral("Menu_PulldownItems"))->trigger();
    EXPECT_GE(offeredWhileOpen, 0);
    EXPECT_GE(propertyOffered, 0);
    EXPECT_TRUE(
        w->workspace()->pulldowns().items(PulldownLists::Cities).contains(QStringLiteral("Round Rock")));
    // Once the manager has closed, the pulldowns table is left closed.
    EXPECT_FALSE(m_data.DSet_PullDowns.isOpen());
    // The client page keeps what it showed.
    EXPECT_EQ(find<QLineEdit>(*w, "Edit_CDLName1")->text(), QStringLiteral("Smith"));
}

// Inspection Reports: the buttons follow the selection, one lookup at a
// time, locking, deleting, and OK handing the report to the main window.
TEST_F(ReportWindowTest, InspectionReportsList)
{
    auto w = startWindow();
    {
        // With no reports only New is enabled, and OK with nothing selected rejects the dialog.
        TFReportFolders empty(w->workspace(), w.get());
        EXPECT_TRUE(find<QPushButton>(empty, "Btn_NewReport")->isEnabled());
        for (const char *name : {"Btn_CloneReport", "Btn_LockReport", "Btn_DeleteReport", "Btn_ExportReport"})
            EXPECT_FALSE(find<QPushButton>(empty, name)->isEnabled()) << name;
        find<QPushButton>(empty, "Btn_OK")->click();
        EXPECT_EQ(empty.result(), QDialog::Rejected);
    }
    addReport(QStringLiteral("100"),
              {{"CLName", QStringLiteral("Adams")}, {"PAdr1Name", QStringLiteral("Maple Ave")}});
    addReport(QStringLiteral("200"),
              {{"CLName", QStringLiteral("Brown")}, {"PAdr1Name", QStringLiteral("Oak St")}},
              ReportCatalogue::ReportLocked);
    TFReportFolders reports(w->workspace(), w.get());
    reports.show();
    QApplication::setActiveWindow(&reports); // leaving a box needs the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&reports));
    auto *grid = find<QTableView>(reports, "DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    auto *lock = find<QPushButton>(reports, "Btn_LockReport");
    auto *unlock = find<QPushButton>(reports, "Btn_UnlockReport");
    auto *remove = find<QPushButton>(reports, "Btn_DeleteReport");
    // Row 1 is report 200, the locked one: Unlock is shown in place of Lock, Delete is disabled,
    // and the row is drawn in dark red.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    EXPECT_FALSE(lock->isVisible());
    EXPECT_TRUE(unlock->isVisible());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(0x80, 0, 0));
    unlock->click();
    EXPECT_TRUE(lock->isVisible());
    EXPECT_TRUE(remove->isEnabled());
    // Unlocking clears the flags, so FeeCharged is stored as 0.
    EXPECT_EQ(stored(QStringLiteral("200"), "FeeCharged"), QStringLiteral("0"));

    // One criterion at a time: typing a street empties the number.
    auto *number = find<QLineEdit>(reports, "Edit_ReportNo");
    auto *street = find<QLineEdit>(reports, "Edit_PropStreet");
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("100"));
    street->setFocus();
    // Leaving the number box turns "100" into its padded stored form.
    EXPECT_EQ(number->text(), padded(QStringLiteral("100"))); // stored form on leaving
    QTest::keyClicks(street, QStringLiteral("oak"));
    // Typing a street clears the number, so only one criterion is used; "oak" then matches report
    // 200 on Oak St.
    EXPECT_TRUE(number->text().isEmpty());
    find<QPushButton>(reports, "Btn_ShowMatching")->click();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(reports.selectedReport(), padded(QStringLiteral("200")));

    {
        ScriptedResponder answers({MessageService::Yes});
        remove->click();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().text,
                  QStringLiteral("Are you sure you want to delete the selected report?"));
    }
    // After Yes the deleted report leaves the grid, and a pack and repair is recommended.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_TRUE(w->globalSettings()->recommendPackAndRepair());
    // With no row left, Delete is disabled again.
    EXPECT_FALSE(remove->isEnabled());
}

// The command asks about unsaved changes first; OK opens the chosen
// report, Cancel the same one again.
TEST_F(ReportWindowTest, InspectionReportsCommandOpensTheChosenReport)
{
    auto w = startWithReport(QStringLiteral("100"), smith);
    addReport(QStringLiteral("200"), {{"CLName", QStringLiteral("Brown")}});
    auto *lastName = find<QLineEdit>(*w, "Edit_CDLName1");
    lastName->selectAll();
    typeInto(lastName, QStringLiteral("Jones"));

    QString choose = padded(QStringLiteral("200"));
    bool shown = false;
    // The zero timer acts on the Inspection Reports dialog once it is modal: it chooses the report
    // in choose and accepts, or cancels when choose is empty.
    const auto pickWhenShown = [&] {
        QTimer::singleShot(0, w.get(), [&] {
            auto *reports = qobject_cast<TFReportFolders *>(QApplication::activeModalWidget());
            ASSERT_TRUE(reports);
            shown = true;
            if (choose.isEmpty()) {
                reports->reject();
                return;
            }
            reports->selectReport(choose);
            reports->accept();
        });
    };
    {
        // Cancel at the question: nothing happens.
        ScriptedResponder answers({MessageService::Cancel});
        // Cancel at the question keeps the dialog from opening and keeps the change.
        w->action(QStringLiteral("OpenButton"))->trigger();
        EXPECT_EQ(answers.shown().size(), 1u);
        EXPECT_FALSE(shown);
        EXPECT_TRUE(w->workspace()->session()->isModified());
    }
    {
        // Yes saves "Jones" into report 100 before the dialog opens and report 200 is chosen.
        ScriptedResponder answers({MessageService::Yes});
        pickWhenShown();
        w->action(QStringLiteral("Menu_ClientInfo"))->trigger();
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(stored(QStringLiteral("100"), "CLName"), QStringLiteral("Jones"));
    EXPECT_EQ(find<QLabel>(*w, "Panel_ReportNumber")->text(), QStringLiteral("200"));
    // The client page now shows report 200's name.
    EXPECT_EQ(lastName->text(), QStringLiteral("Brown"));

    shown = false;
    // With choose empty the dialog is cancelled, and report 200 stays open.
    choose.clear();
    pickWhenShown();
    w->action(QStringLiteral("OpenButton"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(find<QLabel>(*w, "Panel_ReportNumber")->text(), QStringLiteral("200"));
}

// Print/Create Report is there while a report is open; an installation
// without its report templates says so instead of opening the dialog.
TEST_F(ReportWindowTest, PrintWithoutTemplates)
{
    auto w = startWindow();
    // Print is disabled until a report is open.
    EXPECT_FALSE(w->action(QStringLiteral("Menu_Print"))->isEnabled());
    addReport(QStringLiteral("900"), {{"PState", QStringLiteral("TX")}});
    open(*w, QStringLiteral("900"));
    ASSERT_TRUE(w->action(QStringLiteral("Menu_Print"))->isEnabled());
    EXPECT_TRUE(w->action(QStringLiteral("PrintButton"))->isEnabled());
    ScriptedResponder answers({MessageService::Ok});
    // With no report templates installed, the command shows an error instead of the dialog.
    w->action(QStringLiteral("PrintButton"))->trigger();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown().front().kind, MessageService::Error);
    EXPECT_TRUE(
        answers.shown().front().text.startsWith(QStringLiteral("The report templates could not be opened.")))
        << answers.shown().front().text.toStdString();
    // The error names the missing DB_ReportSections_TX table, in any letter case.
    EXPECT_TRUE(
        answers.shown().front().text.contains(QStringLiteral("DB_ReportSections_TX"), Qt::CaseInsensitive))
        << answers.shown().front().text.toStdString();
}
