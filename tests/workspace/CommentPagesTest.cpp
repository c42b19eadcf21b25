// The written pages of an open report in the main window: a system
// section's boxes, pulldowns and comment, the comment commands, completion,
// copy to summary, and what the working and stored records keep of them.

#include "CommentPages.h"
#include "AppSettings.h"
#include "CommentEditing.h"
#include "PageStatus.h"
#include "PreparedFolders.h"
#include "PreparedInEditor.h"
#include "PreparedLibrary.h"
#include "PulldownLists.h"
#include "ReportWindowFixture.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"
#include "RtfTestSupport.h"
#include "ScriptedResponder.h"
#include "SystemPagePanel.h"
#include "TFResponses.h"
#include "TMData.h"
#include "TagMenu.h"
#include "TagMenuWalk.h"
#include "WPToolBar.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace ReportCatalogue;

namespace {

class CommentPagesTest : public ReportWindowTest
{
protected:
    // Shows a page through the tree, as a click would.
    static void showPage(TFPropInspMain &w, int category, int section = -1)
    {
        const Family fam = family(w.workspace()->session()->openedLayout());
        int node = categoryNode(fam, category);
        if (category == CoverPage)
            node = 5;
        else if (section >= 0)
            node = sectionNode(fam, category, section);
        clickNode(w, node);
    }

    // The editor of a page, with the focus (which needs the active window).
    static RichTextEdit *editorOf(TFPropInspMain &w, int category)
    {
        if (!w.isActiveWindow()) {
            QApplication::setActiveWindow(&w);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        }
        RichTextEdit *editor = w.commentPages()->editor(category);
        editor->setFocus();
        QApplication::processEvents();
        return editor;
    }

    static void moveTo(RichTextEdit *editor, QTextCursor::MoveOperation where)
    {
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(where);
        editor->setTextCursor(cursor);
    }

    static void select(RichTextEdit *editor, const QString &text)
    {
        const QTextCursor found = editor->document()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        editor->setTextCursor(found);
    }

    // The format of the character at `position`.
    static QTextCharFormat formatAt(const RichTextEdit *editor, int position)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        return cursor.charFormat();
    }

    static int boxCodeAt(const RichTextEdit *editor, int position)
    {
        return formatAt(editor, position).intProperty(RichText::SymbolCode);
    }

    QByteArray storedMemo(const QString &number, const char *field)
    {
        XbTable &t = m_data.DSet_PropDB;
        if (!t.isOpen())
            m_data.OpenTable(t, TMData::SharedOpen);
        t.setIndexTag(QStringLiteral("REPORTNO"));
        if (!t.findKey(padded(number).toUpper()))
            return "<none>";
        return t.memo(t.field(QLatin1String(field)));
    }
};

} // namespace

// A comment typed into Foundations with locked, linked text and a box, the
// boxes ticked, saved, and found again after the report is opened anew: in
// the standard and in the TREC 7A-1 layout, whose pulldowns go to FireCmt.
TEST_F(CommentPagesTest, SectionCommentAndBoxesSurviveSaveAndReopen)
{
    struct Case
    {
        const char *number;
        int flags;
        bool trec;
    } cases[] = {{"700", 0, false}, {"701", TrecRei7A1, true}};
    auto w = startWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const QString number = QLatin1String(c.number);
        addReport(number, {{"PState", QStringLiteral("TX")}}, c.flags);
        open(*w, number);
        ASSERT_EQ(family(w->workspace()->session()->openedLayout()) == Family::Trec7A, c.trec);
        showPage(*w, StructuralSystems, 0);
        SystemPagePanel *panel = w->commentPages()->sectionPanel();
        ASSERT_TRUE(panel->isVisibleTo(w.get()));
        EXPECT_EQ(panel->box(SystemPage::NeedsRepairBox)->text(),
                  c.trec ? QStringLiteral("Deficiency") : QStringLiteral("Not Functioning or Needs Repair"));
        EXPECT_FALSE(panel->box(SystemPage::MonitorBox)->isVisibleTo(w.get()));
        EXPECT_FALSE(panel->box(SystemPage::NeedsRepairBox)->isEnabled());

        RichTextEdit *editor = editorOf(*w, StructuralSystems);
        ASSERT_TRUE(editor->isVisibleTo(w.get()));
        QTest::keyClicks(editor, QStringLiteral("Slab has cracks. See roof "));
        EXPECT_TRUE(w->action(QStringLiteral("SaveButton"))->isEnabled());
        select(editor, QStringLiteral("cracks"));
        w->action(QStringLiteral("Menu_LockText"))->trigger();
        select(editor, QStringLiteral("See roof"));
        editor->setSelectionLinked(true);
        moveTo(editor, QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_F8); // the Edit menu's shortcut
        QTest::keyClick(editor, Qt::Key_Left);
        w->action(QStringLiteral("Menu_Checkbox"))->trigger();

        panel->box(SystemPage::InspectedBox)->click();
        EXPECT_TRUE(panel->box(SystemPage::NeedsRepairBox)->isEnabled());
        panel->box(SystemPage::NeedsRepairBox)->click();
        if (c.trec) {
            QComboBox *type = panel->pulldown(QStringLiteral("cmbFoundationType"));
            ASSERT_TRUE(type && type->isVisibleTo(w.get()));
            type->setEditText(QStringLiteral("Slab"));
        }
        ASSERT_TRUE(w->workspace()->session()->SaveReport());

        const QByteArray memo = storedMemo(number, "FndCmt");
        EXPECT_TRUE(memo.startsWith("{\\rtf"));
        EXPECT_EQ(stored(number, "FndFlg"), QString(QChar(Inspected | Deficient)));
        if (c.trec) {
            EXPECT_EQ(QString::fromLatin1(storedMemo(number, "FireCmt")).trimmed(), QStringLiteral("Slab"));
        }

        // Somewhere else, then back in a newly opened report.
        open(*w, number);
        showPage(*w, StructuralSystems, 0);
        editor = editorOf(*w, StructuralSystems);
        EXPECT_TRUE(
            editor->document()->toPlainText().startsWith(QStringLiteral("Slab has cracks. See roof ")));
        const int cracks = editor->document()->find(QStringLiteral("cracks")).selectionStart();
        EXPECT_TRUE(formatAt(editor, cracks).boolProperty(RichText::ProtectedText));
        EXPECT_FALSE(formatAt(editor, 0).boolProperty(RichText::ProtectedText));
        const int roof = editor->document()->find(QStringLiteral("See roof")).selectionStart();
        EXPECT_TRUE(formatAt(editor, roof).boolProperty(RichText::LinkedText));
        // F8 put a box, the menu's command toggled it at the caret.
        const int box = editor->document()->toPlainText().size() - 2;
        EXPECT_EQ(boxCodeAt(editor, box), 254);
        EXPECT_TRUE(panel->box(SystemPage::InspectedBox)->isChecked());
        EXPECT_TRUE(panel->box(SystemPage::NeedsRepairBox)->isChecked());
        EXPECT_FALSE(panel->box(SystemPage::NotPresentBox)->isChecked());
        if (c.trec) {
            EXPECT_EQ(panel->pulldown(QStringLiteral("cmbFoundationType"))->currentText(),
                      QStringLiteral("Slab"));
        }
        EXPECT_EQ(
            iconOf(*w, sectionNode(family(w->workspace()->session()->openedLayout()), StructuralSystems, 0)),
            9);
    }
}

// F8 toggles a box left of the caret through the configured checked
// character; an x in a box goes to the empty box, then to the checked one.
TEST_F(CommentPagesTest, CheckBoxKeyToggles)
{
    auto w = startWithReport(QStringLiteral("710"), smith);
    showPage(*w, CoverPage);
    RichTextEdit *editor = editorOf(*w, CoverPage);
    QTest::keyClick(editor, Qt::Key_F8);
    QTest::keyClicks(editor, QStringLiteral("Roof"));
    EXPECT_EQ(boxCodeAt(editor, 0), 168);
    moveTo(editor, QTextCursor::Start);
    QTest::keyClick(editor, Qt::Key_Right);
    for (int expected : {254, 168, 254}) {
        QTest::keyClick(editor, Qt::Key_F8);
        EXPECT_EQ(boxCodeAt(editor, 0), expected);
    }
    // A box written elsewhere as an x in a box.
    QTextCursor cursor(editor->document());
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    QTextCharFormat x = cursor.charFormat();
    RichText::setSymbol(x, QStringLiteral("Wingdings"), 120);
    cursor.insertText(QString(RichText::symbolCharacter(QStringLiteral("Wingdings"), 120)), x);
    editor->setTextCursor(cursor);
    for (int expected : {168, 254}) {
        QTest::keyClick(editor, Qt::Key_F8);
        EXPECT_EQ(boxCodeAt(editor, 0), expected);
    }
    EXPECT_EQ(editor->document()->toPlainText().size(), 6); // box, blank, "Roof"
}

// Marking a comment complete makes it read-only at once and on every
// entry; marking it not complete makes it writable and counts as a change.
// The summary's mark is a bit of the report flags.
TEST_F(CommentPagesTest, CompletionAcrossEntriesAndSaves)
{
    auto w = startWithReport(QStringLiteral("720"), smith);
    ReportSession *session = w->workspace()->session();
    showPage(*w, ElectricalSystems, 1);
    RichTextEdit *editor = editorOf(*w, ElectricalSystems);
    QTest::keyClicks(editor, QStringLiteral("Aluminium wiring"));
    ASSERT_TRUE(session->SaveReport());
    editor = editorOf(*w, ElectricalSystems);
    QAction *completed = w->commentPages()->toolBar()->commandAction(WPToolBar::CompletedCommand);
    completed->trigger();
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_TRUE(completed->isChecked());
    const int node = sectionNode(Family::Standard, ElectricalSystems, 1);
    EXPECT_EQ(iconOf(*w, node), 11);
    EXPECT_TRUE(session->isModified());
    QTest::keyClicks(editor, QStringLiteral("more"));
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("Aluminium wiring"));
    EXPECT_FALSE(w->commentPages()->sectionPanel()->box(SystemPage::InspectedBox)->isEnabled());

    // Left and entered again: still read-only; saved with its bit.
    w->findChild<QComboBox *>(QStringLiteral("Combo_Category"))->setFocus();
    QApplication::processEvents();
    editor = editorOf(*w, ElectricalSystems);
    EXPECT_TRUE(editor->isReadOnly());
    ASSERT_TRUE(session->SaveReport());
    EXPECT_EQ(readSectionFlags(stored(QStringLiteral("720"), "BranchFlg")) & Completed, Completed);

    // Not complete again: writable, and the report has a change to save.
    QMenu *popup = w->commentPages()->editing()->popupMenu();
    QAction *notComplete = popup->findChild<QAction *>(QStringLiteral("PMenu_MarkAsNotComplete"));
    ASSERT_TRUE(notComplete->isVisible());
    notComplete->trigger();
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_TRUE(session->isModified());
    EXPECT_EQ(iconOf(*w, node), 9);

    // The summary: complete, saved, reopened read-only.
    showPage(*w, SummaryPages);
    editor = editorOf(*w, SummaryPages);
    QTest::keyClicks(editor, QStringLiteral("Summary"));
    popup->findChild<QAction *>(QStringLiteral("PMenu_MarkAsComplete"))->trigger();
    ASSERT_TRUE(session->SaveReport());
    EXPECT_EQ(stored(QStringLiteral("720"), "FeeCharged").toInt() & SummaryComplete, SummaryComplete);
    open(*w, QStringLiteral("720"));
    showPage(*w, SummaryPages);
    editor = editorOf(*w, SummaryPages);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("Summary"));
}

// Copy To Summary Page without a selection copies the whole comment to the
// summary's caret and leaves the summary stored; an emptied comment is a
// null memo with the empty icon.
TEST_F(CommentPagesTest, CopyToSummaryAndEmptyComment)
{
    auto w = startWithReport(QStringLiteral("730"), smith);
    ReportSession *session = w->workspace()->session();
    showPage(*w, PlumbingSystem, 0);
    RichTextEdit *editor = editorOf(*w, PlumbingSystem);
    QTest::keyClicks(editor, QStringLiteral("Leak at the main valve"));
    w->action(QStringLiteral("Menu_CopyToSummary"))->trigger();
    EXPECT_FALSE(editor->textCursor().hasSelection());
    QByteArray summary;
    TMData::LoadRichText(&summary, session->work(), QStringLiteral("AddPages"));
    RichDocument copied;
    copied.loadRtf(summary);
    // The copy ends its paragraph, so the next one starts a line of its own.
    EXPECT_EQ(copied.plainText().trimmed(), QStringLiteral("Leak at the main valve"));
    EXPECT_EQ(iconOf(*w, categoryNode(Family::Standard, SummaryPages)), 9);

    // Emptied again: a null memo and the empty icon once the page is left.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    showPage(*w, PlumbingSystem, 1);
    const PageStatus::PageFields fields = PageStatus::pageFields(Family::Standard, PlumbingSystem, 0);
    XbTable &work = session->work();
    EXPECT_EQ(work.memoLength(work.field(fields.memoField)), 0);
    EXPECT_EQ(iconOf(*w, sectionNode(Family::Standard, PlumbingSystem, 0)), 8);
}

// Locked text stays as it is whatever the user does; a locked report's
// comment cannot be typed into and the report is never written.
TEST_F(CommentPagesTest, LockedTextAndLockedReport)
{
    auto w = startWithReport(QStringLiteral("740"), smith);
    showPage(*w, CoverPage);
    RichTextEdit *editor = editorOf(*w, CoverPage);
    QTest::keyClicks(editor, QStringLiteral("Prepared for the buyer"));
    select(editor, QStringLiteral("buyer"));
    w->action(QStringLiteral("Menu_LockText"))->trigger();
    const QString text = editor->document()->toPlainText();
    select(editor, QStringLiteral("buyer"));
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Backspace);
    w->action(QStringLiteral("Menu_Cut"))->trigger();
    w->action(QStringLiteral("Menu_Delete"))->trigger();
    EXPECT_FALSE(w->action(QStringLiteral("Menu_Cut"))->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("seller"));
    w->action(QStringLiteral("Menu_Paste"))->trigger();
    w->action(QStringLiteral("Menu_Checkbox"))->trigger();
    w->action(QStringLiteral("Menu_TableCellAlignTop"))->trigger();
    EXPECT_EQ(editor->document()->toPlainText(), text);
    // Unlocking gives it back to the user.
    w->action(QStringLiteral("Menu_UnlockText"))->trigger();
    QTest::keyClicks(editor, QStringLiteral("owner"));
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("Prepared for the owner"));

    addReport(QStringLiteral("741"), smith, ReportLocked);
    ScriptedResponder answers({MessageService::Ok});
    QTimer::singleShot(0, w.get(), [] {
        if (auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            prompt->accept();
    });
    open(*w, QStringLiteral("741"));
    showPage(*w, StructuralSystems, 0);
    editor = editorOf(*w, StructuralSystems);
    EXPECT_TRUE(editor->isReadOnly());
    QTest::keyClicks(editor, QStringLiteral("typed"));
    EXPECT_TRUE(editor->document()->toPlainText().isEmpty());
    EXPECT_FALSE(w->commentPages()->sectionPanel()->box(SystemPage::InspectedBox)->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("SaveButton"))->isEnabled());
    EXPECT_EQ(storedMemo(QStringLiteral("741"), "FndCmt"), QByteArray());
}

// Typing into the empty comment of a Not Present section clears the box at
// the first keystroke (the default preference); emptying it again does not
// bring it back.
TEST_F(CommentPagesTest, TypingClearsNotPresent)
{
    auto w = startWithReport(QStringLiteral("750"), {{"PoolsFlg", QString(QChar(NotPresent))}});
    showPage(*w, OptionalSystems, 1);
    SystemPagePanel *panel = w->commentPages()->sectionPanel();
    ASSERT_TRUE(panel->box(SystemPage::NotPresentBox)->isChecked());
    RichTextEdit *editor = editorOf(*w, OptionalSystems);
    QTest::keyClick(editor, Qt::Key_N);
    EXPECT_FALSE(panel->box(SystemPage::NotPresentBox)->isChecked());
    EXPECT_TRUE(panel->box(SystemPage::InspectedBox)->isChecked()); // optional systems: on by default
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_FALSE(panel->box(SystemPage::NotPresentBox)->isChecked());
}

// Status panels and the Tab key mode; the RTF file commands.
TEST_F(CommentPagesTest, TabModeAndRtfFiles)
{
    auto w = startWithReport(QStringLiteral("760"), smith);
    showPage(*w, AdditionalInfo);
    RichTextEdit *editor = editorOf(*w, AdditionalInfo);
    auto *tabPanel = w->findChild<QLabel *>(QStringLiteral("StatusPanel_Tab"));
    EXPECT_EQ(tabPanel->text(), QStringLiteral("Tab=NextField"));
    w->action(QStringLiteral("Menu_ToggleTabMode"))->trigger();
    EXPECT_EQ(tabPanel->text(), QStringLiteral("Tab=TabChar"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("\t"));
    QTest::keyClick(editor, Qt::Key_Insert);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("StatusPanel_Insert"))->text(), QStringLiteral("OVR"));
    QTest::keyClick(editor, Qt::Key_Insert);

    CommentEditing *editing = w->commentPages()->editing();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("comment.rtf"));
    QTest::keyClicks(editor, QStringLiteral("From a file"));
    ASSERT_TRUE(editing->saveToRtfFile(file));
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    ASSERT_TRUE(editing->loadFromRtfFile(file));
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("\tFrom a file"));

    QFile bad(dir.filePath(QStringLiteral("bad.rtf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PK\x03\x04 not a document");
    bad.close();
    ScriptedResponder answers({MessageService::Ok});
    EXPECT_FALSE(editing->loadFromRtfFile(bad.fileName()));
    ASSERT_EQ(answers.shown().size(), 1u);
    const QString message = answers.shown().front().text;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error loading the following RTF file:\n")
                                   + QDir::toNativeSeparators(bad.fileName()) + QStringLiteral("\n\n")));
    EXPECT_TRUE(message.endsWith(
        QStringLiteral("\n\nThe RTF file might be corrupted or not in a supported RTF file format.")));
}

// A comment written here reads as the same text to rtftool and to the
// office suite.  Needs soffice (Debian libreoffice-writer-nogui).
TEST_F(CommentPagesTest, StoredCommentReadsTheSameElsewhere)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    CPI_REQUIRE(!soffice.isEmpty(), "soffice (Debian libreoffice-writer-nogui)");
    auto w = startWithReport(QStringLiteral("770"), smith);
    showPage(*w, HeatingAndCooling, 0);
    RichTextEdit *editor = editorOf(*w, HeatingAndCooling);
    QTest::keyClicks(editor, QStringLiteral("Furnace is 20 years old."));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_F8);
    QTest::keyClicks(editor, QStringLiteral("Filter replaced in "));
    editor->insertPlainText(QStringLiteral("\u00e9t\u00e9"));
    select(editor, QStringLiteral("20 years"));
    w->action(QStringLiteral("Menu_LockText"))->trigger();
    ASSERT_TRUE(w->workspace()->session()->SaveReport());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("comment.rtf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(storedMemo(QStringLiteral("770"), "HeatCmt"));
    out.close();

    QProcess tool;
    tool.start(QStringLiteral(CPI_BIN_DIR "/rtftool"), {QStringLiteral("text"), file});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0);
    const QString ours = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(ours.contains(QStringLiteral("Furnace is 20 years old.")));

    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    office.setProcessEnvironment(env);
    office.start(soffice,
                 {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt:Text"),
                  QStringLiteral("--outdir"), dir.path(), file});
    ASSERT_TRUE(office.waitForFinished(300000));
    const QString theirs =
        QString::fromUtf8(RtfTestSupport::fileBytes(dir.filePath(QStringLiteral("comment.txt"))));
    EXPECT_EQ(RtfTestSupport::comparableText(theirs), RtfTestSupport::comparableText(ours));
}

// A value typed into a pulldown that its list lacks is offered for the list
// when the box is left; Yes adds it to the list and the pulldown table.  In
// the TREC 7A-1 layout the water heater's capacity is line 13 of FireCmt.
TEST_F(CommentPagesTest, NewPulldownValueIsOfferedAndStored)
{
    auto w = startWithReport(QStringLiteral("780"), {{"PState", QStringLiteral("TX")}}, TrecRei7A1);
    showPage(*w, PlumbingSystem, 2);
    SystemPagePanel *panel = w->commentPages()->sectionPanel();
    QComboBox *capacity = panel->pulldown(QStringLiteral("cmbCapacity"));
    QComboBox *source = panel->pulldown(QStringLiteral("Combo_EnergySource"));
    ASSERT_TRUE(capacity && source);
    ASSERT_TRUE(capacity->isVisibleTo(w.get()));
    editorOf(*w, PlumbingSystem); // the window active, for focus changes
    {
        ScriptedResponder answers({MessageService::Yes});
        capacity->setFocus();
        QTest::keyClicks(capacity->lineEdit(), QStringLiteral("  65 gallons"));
        source->setFocus();
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().text,
                  QStringLiteral(
                      "The capacity entered is not currently in the database.  Do you want to add it now?"));
    }
    EXPECT_TRUE(
        w->workspace()->pulldowns().items(QStringLiteral("0155")).contains(QStringLiteral("65 gallons")));
    EXPECT_NE(capacity->findText(QStringLiteral("65 gallons")), -1);
    {
        // Listed now, in any case: nothing asked.
        ScriptedResponder answers({MessageService::Yes});
        capacity->setFocus();
        capacity->lineEdit()->selectAll();
        QTest::keyClicks(capacity->lineEdit(), QStringLiteral("65 GALLONS"));
        source->setFocus();
        EXPECT_TRUE(answers.shown().empty());
    }
    ASSERT_TRUE(w->workspace()->session()->SaveReport());
    const QStringList lines = QString::fromLatin1(storedMemo(QStringLiteral("780"), "FireCmt")).split(u'\n');
    ASSERT_GE(lines.size(), 14);
    // The box completed the typed text to the listed item.
    EXPECT_EQ(lines.at(13).trimmed(), QStringLiteral("65 gallons"));

    // The pulldown table has the item, and the next start's lists read it.
    PulldownLists fresh;
    fresh.load(m_data);
    EXPECT_TRUE(fresh.items(QStringLiteral("0155")).contains(QStringLiteral("65 gallons")));
}

// The summary shows the custom footer for pages 2 to n, and never stores it.
TEST_F(CommentPagesTest, SummaryFooterIsShownNotStored)
{
    auto w = startWithReport(QStringLiteral("790"), smith);
    ASSERT_TRUE(m_data.DSet_PrepFolders.isOpen() && m_data.DSet_PrepComments.isOpen());
    // The starter library has the folder; its comment is ours to add.
    const QString folder = m_data.customFolderCodes().footer;
    ASSERT_FALSE(folder.isEmpty());
    {
        XbTable &comments = m_data.DSet_PrepComments;
        XbRecordEdit record(comments, XbRecordEdit::NewRecord);
        comments.setText(QStringLiteral("FolderCode"), folder);
        comments.setText(QStringLiteral("NodeIndex"), QStringLiteral("0000"));
        comments.setText(QStringLiteral("Desc"), QStringLiteral("Footer"));
        comments.setMemo(comments.field(QStringLiteral("Comment")),
                         "{\\rtf1\\ansi Inspected by Jane Doe\\par}");
        record.commit();
    }
    showPage(*w, SummaryPages);
    RichTextEdit *editor = editorOf(*w, SummaryPages);
    EXPECT_EQ(editor->richDocument()->plainText(RichDocument::Footer).trimmed(),
              QStringLiteral("Inspected by Jane Doe"));
    QTest::keyClicks(editor, QStringLiteral("All items"));
    ASSERT_TRUE(w->workspace()->session()->SaveReport());
    RichDocument stored;
    stored.loadRtf(storedMemo(QStringLiteral("790"), "AddPages"));
    EXPECT_EQ(stored.plainText().trimmed(), QStringLiteral("All items"));
    EXPECT_TRUE(stored.isPartEmpty(RichDocument::Footer));
    EXPECT_EQ(editor->richDocument()->plainText(RichDocument::Footer).trimmed(),
              QStringLiteral("Inspected by Jane Doe"));
}

// "Insert Tag..." inserts a tag at the caret; the summary's own submenus
// only on the summary page.
TEST_F(CommentPagesTest, TagMenuInsertsTags)
{
    auto w = startWithReport(QStringLiteral("800"), smith);
    CommentEditing *editing = w->commentPages()->editing();
    TagMenu *tags = editing->tagMenu();
    QAction *button = w->commentPages()->toolBar()->commandAction(WPToolBar::InsertFieldCommand);
    showPage(*w, StructuralSystems, 0);
    RichTextEdit *editor = editorOf(*w, StructuralSystems);
    QTest::keyClicks(editor, QStringLiteral("Dear "));
    EXPECT_TRUE(button->isEnabled());
    button->trigger();
    EXPECT_FALSE(tags->actionAt(QStringLiteral("Inspection Report>Report Comments"))->isEnabled());
    EXPECT_FALSE(tags->actionAt(QStringLiteral("Inspection Report>Auto Summary"))->isEnabled());
    tags->hide();
    tags->actionAt(QStringLiteral("Client>Names>Names Combined"))->trigger();
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("Dear <$Client>"));
    EXPECT_TRUE(w->action(QStringLiteral("SaveButton"))->isEnabled());

    showPage(*w, SummaryPages);
    editor = editorOf(*w, SummaryPages);
    button->trigger();
    EXPECT_TRUE(tags->actionAt(QStringLiteral("Inspection Report>Auto Summary"))->isEnabled());
    tags->hide();
    tags->actionAt(QStringLiteral("Inspection Report>Auto Summary>Linked Text>All Systems"))->trigger();
    tags->actionAt(QStringLiteral("Miscellaneous>Include RTF File"))->trigger();
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("<$LinkedText:All><$IncRTFFile:*.rtf>"));

    // Every entry of the menu writes its own tag.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(triggerEveryTag(tags), allTagsText(MergeTags::mainWindowMenu()));
    EXPECT_EQ(editor->document()->toPlainText(), allTagsText(MergeTags::mainWindowMenu()));
}

namespace {

// Comments added to the page folder of a report page through the library.
class PreparedCommentsTest : public CommentPagesTest
{
protected:
    QString addComment(TFPropInspMain &w, const QString &folder, const QString &description,
                       const QByteArray &rtf)
    {
        PreparedLibrary library(m_data);
        library.reload();
        QString code;
        EXPECT_EQ(library.newComment(folder, description, rtf, &code), PreparedLibrary::Done)
            << library.errorString().toStdString();
        // The window's library reads the change when the report opens again.
        open(w, w.workspace()->session()->currentReportNumber().trimmed());
        return code;
    }

    QString subfolder(const QString &parent, const QString &description)
    {
        PreparedLibrary library(m_data);
        library.reload();
        QString code;
        EXPECT_EQ(library.newFolder(parent, description, &code), PreparedLibrary::Done);
        return code;
    }

    static QByteArray rtf(const char *text) { return QByteArray("{\\rtf1\\ansi ") + text + "}"; }

    // Ctrl+F4 on the editor: the code of the comment the prepared comments
    // window made, the window closed at once.
    static QString saveAsPrepared(TFPropInspMain &w, RichTextEdit *editor)
    {
        QString made;
        QTimer::singleShot(0, &w, [&made] {
            auto *window = qobject_cast<TFResponses *>(QApplication::activeModalWidget());
            if (!window)
                return;
            made = window->currentCommentCode();
            window->reject();
        });
        QTest::keyClick(editor, Qt::Key_F4, Qt::ControlModifier);
        return made;
    }
};

} // namespace

// F2 completes the word at the caret from the page folder and below; the
// Part's messages for no word, no match, more than one.
TEST_F(PreparedCommentsTest, AutoPasteFindsTheCommentOfTheWord)
{
    auto w = startWithReport(QStringLiteral("810"), {{"PState", QStringLiteral("TX")}});
    showPage(*w, StructuralSystems, 0);
    const QString folder = w->commentPages()->pageFolder();
    ASSERT_FALSE(folder.isEmpty());
    addComment(*w, folder, QStringLiteral("Zebra leaks"), rtf("Water stains show a leak."));
    addComment(*w, folder, QStringLiteral("Zebra sags"), rtf("The ridge sags."));
    const QString deeper = subfolder(subfolder(folder, QStringLiteral("More")), QStringLiteral("Even more"));
    addComment(*w, deeper, QStringLiteral("Quokka cracks"), rtf("Cracks wider than 1/4 inch."));
    showPage(*w, StructuralSystems, 0);
    RichTextEdit *editor = editorOf(*w, StructuralSystems);
    QAction *autoPaste = w->action(QStringLiteral("Menu_AutoPaste"));
    ASSERT_TRUE(autoPaste->isEnabled());

    struct Case
    {
        const char *typed;
        const char *select; // selected before F2, or empty
        const char *caretAfter; // the caret right after this text, or at the end
        const char *message; // the start of the message, or empty
        const char *result;
    } cases[] = {
        {"See zeb", "", "", "Autofill has determined that \"ZEB\" is not unique", "See zeb"},
        {"See ", "", "", "Autofill requires at least a partial word", "See "},
        {"See zebra l", "zebra l", "", "", "See Water stains show a leak."},
        // Found two folders down; the comma after the word stays.
        {"Note quok, now", "", "quok", "", "Note Cracks wider than 1/4 inch., now"},
        {"Wombat", "", "", "Autofill cannot find a match for \"WOMBAT\"", "Wombat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QLatin1String(c.typed));
        if (*c.select) {
            select(editor, QLatin1String(c.select));
        } else if (*c.caretAfter) {
            QTextCursor caret = editor->document()->find(QLatin1String(c.caretAfter));
            caret.clearSelection();
            editor->setTextCursor(caret);
        }
        ScriptedResponder answers({MessageService::Ok});
        QTest::keyClick(editor, Qt::Key_F2);
        if (*c.message) {
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_TRUE(answers.shown().front().text.startsWith(QLatin1String(c.message)))
                << answers.shown().front().text.toStdString();
        } else {
            EXPECT_TRUE(answers.shown().empty());
        }
        EXPECT_EQ(editor->document()->toPlainText(), QLatin1String(c.result));
    }
    // One undo takes the insertion back, word and all.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QStringLiteral("See quok"));
    QTest::keyClick(editor, Qt::Key_F2);
    ASSERT_EQ(editor->document()->toPlainText(), QStringLiteral("See Cracks wider than 1/4 inch."));
    w->action(QStringLiteral("Menu_Undo"))->trigger();
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("See quok"));
}

// The related comments of the page folder in the Tools menu and the popup;
// a page without a folder offers the placeholder; an empty body is told.
TEST_F(PreparedCommentsTest, RelatedCommentsMenus)
{
    auto w = startWithReport(QStringLiteral("820"), smith);
    showPage(*w, HeatingAndCooling, 1);
    const QString folder = w->commentPages()->pageFolder();
    ASSERT_FALSE(folder.isEmpty());
    addComment(*w, folder, QStringLiteral("Condenser dirty"), rtf("The condenser coil is dirty."));
    addComment(*w, folder, QStringLiteral("Empty one"), QByteArray());
    const QString sub = subfolder(folder, QStringLiteral("Heat pumps"));
    addComment(*w, sub, QStringLiteral("Defrost"), rtf("Defrost cycle not tested."));
    showPage(*w, HeatingAndCooling, 1);
    RichTextEdit *editor = editorOf(*w, HeatingAndCooling);
    QMenu *related = w->commentPages()->prepared()->relatedMenu();
    QStringList captions;
    for (QAction *a : related->actions())
        captions.append(a->text());
    EXPECT_TRUE(captions.contains(QStringLiteral("Heat pumps")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Condenser dirty")));
    EXPECT_LT(captions.indexOf(QStringLiteral("Heat pumps")),
              captions.indexOf(QStringLiteral("Condenser dirty")));
    EXPECT_TRUE(w->action(QStringLiteral("Menu_UseRelatedComment"))->isEnabled());
    QMenu *popup = w->commentPages()->editing()->popupMenu();
    EXPECT_TRUE(popup->actions().contains(related->actions().constFirst()));

    QTest::keyClicks(editor, QStringLiteral("Found: "));
    for (QAction *a : related->actions()) {
        if (a->text() == QLatin1String("Condenser dirty"))
            a->trigger();
    }
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("Found: The condenser coil is dirty."));
    // A deeper folder is read when it is opened.
    QMenu *pumps = nullptr;
    for (QAction *a : related->actions()) {
        if (a->menu() && a->text() == QLatin1String("Heat pumps"))
            pumps = a->menu();
    }
    ASSERT_TRUE(pumps);
    Q_EMIT pumps->aboutToShow();
    ASSERT_EQ(pumps->actions().size(), 1);
    EXPECT_EQ(pumps->actions().constFirst()->text(), QStringLiteral("Defrost"));
    {
        ScriptedResponder answers({MessageService::Ok});
        for (QAction *a : related->actions()) {
            if (a->text() == QLatin1String("Empty one"))
                a->trigger();
        }
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().text, PreparedInEditor::emptyCommentMessage());
    }

    // A page whose category has no folder: only the placeholder.
    {
        XbTable &folders = m_data.DSet_PrepFolders;
        const QString cover = PreparedFolders::FolderForPage(folders, CoverPage, -1, false);
        ASSERT_FALSE(cover.isEmpty());
        TMData::TagGuard tag(folders);
        folders.setIndexTag(QStringLiteral("CODE"));
        ASSERT_TRUE(folders.findKey(cover));
        folders.deleteRecord();
    }
    open(*w, QStringLiteral("820"));
    showPage(*w, CoverPage);
    editorOf(*w, CoverPage);
    EXPECT_TRUE(related->actions().isEmpty());
    EXPECT_FALSE(w->action(QStringLiteral("Menu_UseRelatedComment"))->isEnabled());
    EXPECT_EQ(popup->actions().constLast()->text(),
              QStringLiteral("(No related prepared comments available)"));
}

// Ctrl+F4 makes the comment a new prepared comment in the page's folder,
// described "new" when its first line is empty; F4 browses, and Use puts
// the chosen comment at the caret.
TEST_F(PreparedCommentsTest, SaveAsAndBrowseTheLibrary)
{
    auto w = startWithReport(QStringLiteral("830"), smith);
    showPage(*w, StructuralSystems, 2);
    const QString folder = w->commentPages()->pageFolder();
    RichTextEdit *editor = editorOf(*w, StructuralSystems);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("Granules are worn off the shingles."));
    EXPECT_EQ(CommentPages::proposedDescription(editor->document()->toPlainText()), QStringLiteral("new"));
    const QString made = saveAsPrepared(*w, editor);
    ASSERT_FALSE(made.isEmpty());
    PreparedLibrary library(m_data);
    library.reload();
    const std::optional<PreparedLibrary::Item> item = library.comment(made);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->description, QStringLiteral("new"));
    EXPECT_EQ(item->parentCode, folder);
    RichDocument body;
    body.loadRtf(*library.body(made));
    EXPECT_EQ(body.plainText().trimmed(), QStringLiteral("Granules are worn off the shingles."));

    editor = editorOf(*w, StructuralSystems);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTimer::singleShot(0, w.get(), [&] {
        auto *window = qobject_cast<TFResponses *>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        Q_EMIT window->useComment(made);
        window->reject();
    });
    QTest::keyClick(editor, Qt::Key_F4);
    EXPECT_EQ(editor->document()->toPlainText().trimmed(),
              QStringLiteral("Granules are worn off the shingles."));
}

// In the WDI form a related comment goes as one line of plain text into
// the text field at the caret, and nowhere else; Save As needs a selection
// and Insert Tag is off in a check box.
TEST_F(PreparedCommentsTest, RelatedCommentsInTheWdiForm)
{
    auto w = startWithReport(QStringLiteral("835"), smith);
    showPage(*w, HeatingAndCooling, 1);
    const QString folder = w->commentPages()->pageFolder();
    addComment(*w, folder, QStringLiteral("Two lines"), rtf("First line.\\par Second {\\b line}."));
    addComment(*w, folder, QStringLiteral("Empty one"), QByteArray());
    showPage(*w, HeatingAndCooling, 1);

    RichDocument form;
    form.loadRtf("{\\rtf1\\ansi Name: {\\field{\\*\\fldinst {FORMTEXT {\\*\\formfield{{\\*\\ffname WDI1}}}}}"
                 "{\\fldrslt Ann }} Box: {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{{\\*\\ffname "
                 "WDICBox1}}}}}{\\fldrslt }} end\\par}");
    auto *editor = new RichTextEdit(w.get());
    editor->setRichDocument(&form);
    editor->setGeometry(0, 0, 300, 100);
    editor->show();
    CommentEditing *editing = w->commentPages()->editing();
    editing->addEditor(editor, CommentEditing::WdiEditor);
    editorOf(*w, HeatingAndCooling); // the window active
    editor->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(editor->hasFocus());
    QAction *insertTag = w->findChild<WPToolBar *>()->commandAction(WPToolBar::InsertFieldCommand);
    QAction *saveAs = w->action(QStringLiteral("Menu_SaveAsCannedComment"));
    const auto choose = [&](const QString &description) {
        for (QAction *a : w->commentPages()->prepared()->relatedMenu()->actions()) {
            if (a->text() == description)
                a->trigger();
        }
    };

    ASSERT_TRUE(editor->moveToField(0));
    ASSERT_EQ(editor->currentFieldName(), QStringLiteral("WDI1"));
    EXPECT_TRUE(insertTag->isEnabled());
    EXPECT_FALSE(saveAs->isEnabled());
    choose(QStringLiteral("Two lines"));
    EXPECT_EQ(form.plainText(), QString::fromUtf8("Name: First line. Second line.Ann  Box: \u2610 end\n"));
    EXPECT_EQ(editor->currentFieldName(), QStringLiteral("WDI1"));
    select(editor, QStringLiteral("Ann"));
    EXPECT_TRUE(saveAs->isEnabled());
    {
        ScriptedResponder answers({MessageService::Ok});
        editor->moveToField(0);
        choose(QStringLiteral("Empty one"));
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown().front().text, PreparedInEditor::emptyCommentMessage());
    }

    const QString before = form.plainText();
    ASSERT_TRUE(editor->moveToField(1));
    ASSERT_EQ(editor->currentFieldName(), QStringLiteral("WDICBox1"));
    EXPECT_FALSE(insertTag->isEnabled());
    choose(QStringLiteral("Two lines"));
    moveTo(editor, QTextCursor::Start); // outside every field
    choose(QStringLiteral("Two lines"));
    EXPECT_EQ(form.plainText(), before);
    editor->setFieldOnlyMode(true);
    editor->moveToField(0);
    EXPECT_FALSE(insertTag->isEnabled()) << "no tags while the form navigates by fields";
    editor->setRichDocument(nullptr);
}

// A TREC 7A-1 report: a related comment brings its picture into the report
// under a free name when the report has a different one of that name, and
// Save As takes the report's picture into the library the same way.
TEST_F(PreparedCommentsTest, PicturesFollowTheCommentBothWays)
{
    auto w = startWithReport(QStringLiteral("860"), {{"PState", QStringLiteral("TX")}}, TrecRei7A1);
    showPage(*w, StructuralSystems, 0);
    const Folders &folders = w->workspace()->folders();
    const QString reportImages = folders.ImageRepositoryDir(QStringLiteral("860"));
    const QString libraryImages = folders.ImageRepositoryDir(QString());
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto read = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    write(libraryImages + QLatin1String("deck.jpg"), "library deck");
    write(reportImages + QLatin1String("deck.jpg"), "report deck");
    const QByteArray link(
        "{\\field{\\*\\fldinst INCLUDEPICTURE \"%pcPath%\\\\\\\\deck.jpg\" \\\\d}{\\fldrslt }}");
    addComment(*w, w->commentPages()->pageFolder(), QStringLiteral("Deck photo"),
               "{\\rtf1\\ansi Rot at the deck: " + link + "\\par}");
    showPage(*w, StructuralSystems, 0);
    RichTextEdit *editor = editorOf(*w, StructuralSystems);
    const auto linkedNames = [](const QTextDocument *document) {
        QStringList names;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QString name = it.fragment().charFormat().stringProperty(RichText::PictureFileName);
                if (!name.isEmpty())
                    names.append(name);
            }
        }
        return names;
    };

    for (QAction *a : w->commentPages()->prepared()->relatedMenu()->actions()) {
        if (a->text() == QLatin1String("Deck photo"))
            a->trigger();
    }
    EXPECT_EQ(linkedNames(editor->document()), QStringList {QStringLiteral("%irPath%\\deck-2.jpg")});
    EXPECT_EQ(read(reportImages + QLatin1String("deck-2.jpg")), "library deck");
    EXPECT_EQ(read(reportImages + QLatin1String("deck.jpg")), "report deck");

    // The report's own deck.jpg goes the other way.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    RichDocument own;
    own.loadRtf("{\\rtf1\\ansi Deck: {\\field{\\*\\fldinst INCLUDEPICTURE \"%irPath%\\\\\\\\deck.jpg\" "
                "\\\\d}{\\fldrslt }}\\par}");
    QTextCursor(editor->document()).insertFragment(QTextDocumentFragment(own.body()));
    const QString made = saveAsPrepared(*w, editor);
    ASSERT_FALSE(made.isEmpty());
    PreparedLibrary library(m_data);
    library.reload();
    RichDocument stored;
    stored.loadRtf(library.body(made).value_or(QByteArray()));
    EXPECT_EQ(linkedNames(stored.body()), QStringList {QStringLiteral("%pcPath%\\deck-2.jpg")});
    EXPECT_EQ(read(libraryImages + QLatin1String("deck-2.jpg")), "report deck");
    EXPECT_EQ(read(libraryImages + QLatin1String("deck.jpg")), "library deck");
}

// A new inspector's first TX report: Foundations lists the starter comments
// and F2 on the keyword of one inserts it.
TEST_F(PreparedCommentsTest, StarterLibraryOnAFreshProfile)
{
    auto w = startWithReport(QStringLiteral("840"), {{"PState", QStringLiteral("TX")}});
    showPage(*w, StructuralSystems, 0);
    RichTextEdit *editor = editorOf(*w, StructuralSystems);
    const QList<QAction *> related = w->commentPages()->prepared()->relatedMenu()->actions();
    ASSERT_GE(related.size(), 3);
    PreparedLibrary library(m_data);
    library.reload();
    const QList<PreparedLibrary::Item> starter = library.comments(w->commentPages()->pageFolder());
    ASSERT_FALSE(starter.isEmpty());
    const QString keyword = starter.constFirst().description.section(u':', 0, 0).section(u' ', 0, 0);
    RichDocument body;
    body.loadRtf(*library.body(starter.constFirst().code));
    QTest::keyClicks(editor, keyword.toLower());
    ScriptedResponder answers({MessageService::Ok});
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(editor->document()->toPlainText().trimmed(), body.plainText().trimmed());
}

// In the TREC 7A-1 layout the stairways page takes the Stairways folder of
// the structural systems: its starter comments are listed and F2 finds them.
TEST_F(PreparedCommentsTest, TrecStairwaysUseTheStairwaysFolder)
{
    auto w = startWithReport(QStringLiteral("850"), {{"PState", QStringLiteral("TX")}}, TrecRei7A1);
    showPage(*w, StructuralSystems, 8);
    EXPECT_EQ(w->findChild<QComboBox *>(QStringLiteral("Combo_Section"))->currentText(),
              QStringLiteral("I. Stairways (Interior & Exterior)"));
    RichTextEdit *editor = editorOf(*w, StructuralSystems);
    PreparedLibrary library(m_data);
    library.reload();
    const std::optional<PreparedLibrary::Item> folder = library.folder(w->commentPages()->pageFolder());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->description, QStringLiteral("Stairways"));
    const QList<PreparedLibrary::Item> starter = library.comments(folder->code);
    ASSERT_FALSE(starter.isEmpty());
    EXPECT_EQ(w->commentPages()->prepared()->relatedMenu()->actions().size(), starter.size());
    const QString keyword = starter.constLast().description.section(u':', 0, 0).section(u' ', 0, 0);
    RichDocument body;
    body.loadRtf(*library.body(starter.constLast().code));
    QTest::keyClicks(editor, keyword);
    ScriptedResponder answers({MessageService::Ok});
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_TRUE(answers.shown().empty())
        << (answers.shown().empty() ? std::string() : answers.shown().front().text.toStdString());
    EXPECT_EQ(editor->document()->toPlainText().trimmed(), body.plainText().trimmed());
}
