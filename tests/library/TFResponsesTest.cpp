// The prepared comments window on the starter library of a new inspector's
// database: the tree, new folders and comments typed in place, refusals,
// moves, sorting, Use, the body's save question, pack and the comment
// handed over by Save As.

#include "TFResponses.h"
#include "AppSettings.h"
#include "PreparedLibrary.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "ScriptedResponder.h"
#include "SettingsStore.h"
#include "TMData.h"
#include "TagMenu.h"
#include "TagMenuWalk.h"
#include "WPToolBar.h"
#include "ZipArchive.h"

#include "FakeDesktop.h"
#include "FreshProfile.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Item = PreparedLibrary::Item;
using MS = MessageService;

// Default start folder of the window and the parent of every folder that makeFolder creates; it
// belongs to the starter library, so the tests cannot rename or delete it.
const QString WorkFolder = QStringLiteral("Additional Info Provided By Inspector");

// Depth-first search by column-0 text, a node's own children before its later siblings; with
// duplicate texts the first one met wins, and nullptr means no match.
QTreeWidgetItem *findNode(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        if (child->text(0) == text)
            return child;
        if (QTreeWidgetItem *found = findNode(child, text))
            return found;
    }
    return nullptr;
}

QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    // Direct children only; the null check in the loop condition makes a null node give an empty
    // list.
    for (int i = 0; node && i < node->childCount(); ++i)
        texts.append(node->child(i)->text(0));
    return texts;
}

QStringList descriptions(const QList<Item> &items)
{
    QStringList list;
    for (const Item &item : items)
        list.append(item.description);
    return list;
}

// The messages the responder showed, in the order shown, so a test can compare the whole sequence
// at once.
QStringList texts(const ScriptedResponder &responder)
{
    QStringList list;
    for (const ScriptedResponder::Shown &shown : responder.shown())
        list.append(shown.text);
    return list;
}

// A new inspector's database set (the program folder with the sample
// bodies, the tables of VirginDatabase.zip) opened by a data module.
class ResponsesWindow : public ::testing::Test
{
protected:
    // An ASSERT here ends SetUp and the test body is skipped, so every test can rely on a database
    // set with its tables open.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const Folders::Sources sources = freshProfile(m_dir);
        // Puts both sample bodies into the profile's program folder, where a new comment in a
        // custom page folder may start from them.
        for (const char *sample : {"SampleDisclaimer.rtf", "SampleInspectionDetails.rtf"})
            QFile::copy(QStringLiteral(CPI_BIN_DIR "/") + QLatin1String(sample),
                        sources.executableDir + QLatin1Char('/') + QLatin1String(sample));
        m_folders = Folders::resolve(sources);
        // Sets the inspector code before the database folder is created and the tables are pointed
        // at the inspector, which come next.
        m_folders.setInspectorDBCode(QStringLiteral("AL"));
        ASSERT_TRUE(QDir().mkpath(m_folders.inspectorDatabaseDir()));
        ZipArchive zip(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"), ZipArchive::ReadOnly);
        // KeepExisting does not overwrite files already there; a non-empty result is required, or
        // the test stops.
        ASSERT_FALSE(zip.extractAll(m_folders.inspectorDatabaseDir(), ZipArchive::KeepExisting).isEmpty());
        m_data.setFolders(m_folders);
        m_data.PointTablesAtInspector();
        m_data.OpenAllTables(TMData::SharedOpen);
        // Settings go to a user.ini in the temporary folder, so the placement the window stores on
        // Close stays within this test.
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("user.ini")), QString());
        AppSettings::Environment env;
        // The documents folder is given with a trailing slash.
        env.documentsDir = m_dir.path() + QLatin1Char('/');
        m_settings = std::make_unique<AppSettings>(m_store.get(), nullptr, env);
    }

    void TearDown() override
    {
        // The window is destroyed before the tables close because it holds a pointer to m_data.
        m_window.reset();
        m_data.CloseAllTables();
    }

    // A description with no stored folder opens the window without a start folder instead of
    // failing here.
    TFResponses &open(const QString &startFolder = WorkFolder)
    {
        m_window = std::make_unique<TFResponses>(&m_data, m_settings.get(), m_folders);
        if (const std::optional<QString> code = folderCode(startFolder))
            m_window->setStartFolder(*code);
        m_window->show();
        // EXPECT rather than ASSERT, so the reference is returned even when the window is not
        // exposed in time.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    // Breadth-first walk from the root code, an empty string, over a newly loaded library, so it
    // reads what is stored rather than the tree. It returns the code of the first matching folder
    // at the shallowest depth, or nullopt when none matches.
    std::optional<QString> folderCode(const QString &description)
    {
        PreparedLibrary library(m_data);
        library.reload();
        QStringList pending = {QString()};
        while (!pending.isEmpty()) {
            for (const Item &item : library.subfolders(pending.takeFirst())) {
                if (item.description == description)
                    return item.code;
                pending.append(item.code);
            }
        }
        return std::nullopt;
    }

    QTreeWidgetItem *node(const QString &text) const
    {
        // Searches from the invisible root, so the visible top folder can be found too.
        return findNode(m_window->Tree_Responses->invisibleRootItem(), text);
    }

    void select(const QString &text)
    {
        QTreeWidgetItem *n = node(text);
        // This ASSERT ends only this helper; the calling test continues with the previous
        // selection.
        ASSERT_TRUE(n) << qPrintable(text);
        m_window->Tree_Responses->setCurrentItem(n);
    }

    // Types into the description being edited in the tree and ends the
    // edit with Return (or Escape).
    void typeDescription(const QString &text, Qt::Key end = Qt::Key_Return)
    {
        QLineEdit *editor = nullptr;
        // Takes the last visible line edit in the viewport, the editor the tree opened for the
        // current item.
        for (QLineEdit *e : m_window->Tree_Responses->viewport()->findChildren<QLineEdit *>()) {
            if (e->isVisible())
                editor = e;
        }
        ASSERT_TRUE(editor) << "no description is being edited";
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, end);
        // Lets the window handle the end of the edit before the test reads the tree or the stored
        // library.
        QCoreApplication::processEvents();
    }

    // A folder and comments of the user's own in the working folder.
    void makeFolder(const QString &name)
    {
        // New folders are made under WorkFolder, so the tests create the user folders that their
        // steps need.
        select(WorkFolder);
        m_window->Btn_NewFolder->click();
        typeDescription(name);
    }
    void makeComment(const QString &folder, const QString &name)
    {
        // The new comment goes into the selected folder and is then the one being edited.
        select(folder);
        m_window->Btn_NewRsp->click();
        typeDescription(name);
    }

    QStringList storedComments(const QString &folder)
    {
        PreparedLibrary library(m_data);
        library.reload();
        // Dereferences the folder code, so the folder must already be stored; the descriptions
        // come in their stored order.
        return descriptions(library.comments(*folderCode(folder)));
    }

    // Members are destroyed in reverse order, so the window goes first and the temporary folder
    // last.
    QTemporaryDir m_dir;
    Folders m_folders;
    TMData m_data;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TFResponses> m_window;
};

// The window opens on the page's folder with its comments listed below its
// subfolders, folders and comments loaded only when shown.
TEST_F(ResponsesWindow, OpensOnThePageFolder)
{
    // No scripted answers; the test checks at the end that nothing was shown.
    ScriptedResponder responder;
    TFResponses &w = open(QStringLiteral("A. Foundations"));
    EXPECT_EQ(w.objectName(), QStringLiteral("FResponses"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Prepared Comments/Templates"));
    EXPECT_EQ(w.Tree_Responses->topLevelItem(0)->text(0),
              QStringLiteral("Available Prepared Comments and Templates"));
    ASSERT_TRUE(w.Tree_Responses->currentItem());
    EXPECT_EQ(w.Tree_Responses->currentItem()->text(0), QStringLiteral("A. Foundations"));
    EXPECT_GT(w.Tree_Responses->currentItem()->childCount(), 0);
    EXPECT_FALSE(w.Btn_Use->isEnabled());
    EXPECT_FALSE(w.Btn_PrintCmt->isEnabled());
    EXPECT_FALSE(w.Edit_Body->isEnabled());
    // The size with no stored placement.
    EXPECT_EQ(w.size(), QSize(609, 468));

    // A comment shows its body, editable; its folder's margins apply.
    QTreeWidgetItem *first = w.Tree_Responses->currentItem()->child(0);
    w.Tree_Responses->setCurrentItem(first);
    EXPECT_TRUE(w.Edit_Body->isEnabled());
    EXPECT_FALSE(w.Edit_Body->richDocument()->isEmpty());
    EXPECT_EQ(w.Edit_Body->richDocument()->pageSetup().marginLeft, 3240);
    EXPECT_FALSE(w.Btn_Apply->isEnabled());
    // Resized so that the width stored on Close can be checked as 900.
    w.resize(900, 640);
    // For a look at the window, beside the real-display run's pictures.
    const QString shots = QStringLiteral(CPI_BIN_DIR "/../screenshots/library");
    QDir().mkpath(shots);
    w.grab().save(shots + QLatin1String("/tfresponses.png"));

    w.Btn_Close->click();
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(m_settings->preparedCommentsWindow({}).width, 900);
}

// A description typed in place is stored trimmed and cut to 50
// characters; Escape ends an edit without closing the window.
TEST_F(ResponsesWindow, RenameCutsAndEscapeKeepsTheWindow)
{
    ScriptedResponder responder;
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    // Sixty digits with two leading spaces; trimming drops the spaces and the cut keeps the first
    // 50, five runs of 0 to 9.
    const QString sixty = QStringLiteral("0123456789").repeated(6);
    makeComment(QStringLiteral("Mine"), QStringLiteral("  ") + sixty);
    EXPECT_EQ(storedComments(QStringLiteral("Mine")), QStringList {sixty.left(50)});
    EXPECT_TRUE(node(sixty.left(50)));

    select(sixty.left(50));
    w.PMenu_Rename->trigger();
    // Escape throws away the typed "Other", so the stored description is unchanged.
    typeDescription(QStringLiteral("Other"), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(storedComments(QStringLiteral("Mine")), QStringList {sixty.left(50)});
    EXPECT_TRUE(responder.shown().empty());
}

// The root and the program's folders cannot be deleted; a folder with
// anything in it is refused; a deletion asks first.
TEST_F(ResponsesWindow, DeleteRefusalsAndQuestions)
{
    // Answers are used in order: Ok for the refusal of the non-empty Mine, then No and Yes for
    // Gone, then Yes for the now empty Mine.
    ScriptedResponder responder({MS::Ok, MS::No, MS::Yes, MS::Yes});
    TFResponses &w = open();
    select(QStringLiteral("Available Prepared Comments and Templates"));
    EXPECT_FALSE(w.Btn_Delete->isEnabled());
    select(WorkFolder);
    EXPECT_FALSE(w.Btn_Delete->isEnabled()) << "a folder of the starter library is read-only";
    EXPECT_FALSE(w.PMenu_Rename->isEnabled());

    makeFolder(QStringLiteral("Mine"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Gone"));
    select(QStringLiteral("Mine"));
    // Mine still holds Gone, so only the refusal is shown and nothing is asked.
    w.Btn_Delete->click();
    select(QStringLiteral("Gone"));
    w.Btn_Delete->click(); // No
    EXPECT_TRUE(node(QStringLiteral("Gone")));
    w.Btn_Delete->click(); // Yes
    EXPECT_FALSE(node(QStringLiteral("Gone")));
    select(QStringLiteral("Mine"));
    w.Btn_Delete->click(); // Yes
    EXPECT_FALSE(node(QStringLiteral("Mine")));
    // folderCode reads the stored library, so this confirms the folder was deleted from the table,
    // not only from the tree.
    EXPECT_FALSE(folderCode(QStringLiteral("Mine")));

    EXPECT_EQ(
        texts(responder),
        (QStringList {QStringLiteral("As a safety precaution, you cannot delete a folder that is not empty.  "
                                     "You must delete all documents and folders within this folder before "
                                     "it can be deleted."),
                      QStringLiteral("Are you sure you want to permanently delete the selected Prepared "
                                     "Comment: Gone?"),
                      QStringLiteral("Are you sure you want to permanently delete the selected Prepared "
                                     "Comment: Gone?"),
                      QStringLiteral("Are you sure you want to permanently delete the selected folder: "
                                     "Mine?")}));
}

// A comment dropped on a comment of its folder moves before it without a
// question; dropped on another folder it moves there after a Yes.
TEST_F(ResponsesWindow, DragWithinAndAcrossFolders)
{
    // No for the first move to another folder and Yes for the second; moves inside one folder ask
    // nothing.
    ScriptedResponder responder({MS::No, MS::Yes});
    TFResponses &w = open();
    makeFolder(QStringLiteral("One"));
    makeFolder(QStringLiteral("Two"));
    for (const char *name : {"a", "b", "c"})
        makeComment(QStringLiteral("One"), QLatin1String(name));

    auto drop = [&](const QString &dragged, const QString &target) {
        // The mime data from dragData is owned here and freed after the drop; dropOnItem tells
        // whether anything moved.
        std::unique_ptr<QMimeData> mime(TFResponses::dragData(node(dragged)));
        return w.dropOnItem(mime.get(), node(target));
    };
    // c dropped on a goes in front of a: a, b, c becomes c, a, b, and the moved comment becomes
    // current.
    EXPECT_TRUE(drop(QStringLiteral("c"), QStringLiteral("a")));
    EXPECT_EQ(childTexts(node(QStringLiteral("One"))),
              (QStringList {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(w.Tree_Responses->currentItem()->text(0), QStringLiteral("c"));
    EXPECT_TRUE(responder.shown().empty());

    EXPECT_FALSE(drop(QStringLiteral("a"), QStringLiteral("Two"))); // No
    // A comment dropped on itself is refused without a message; the count of two shown below
    // proves it.
    EXPECT_FALSE(drop(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_TRUE(drop(QStringLiteral("a"), QStringLiteral("Two"))); // Yes
    EXPECT_EQ(storedComments(QStringLiteral("One")),
              (QStringList {QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(storedComments(QStringLiteral("Two")), QStringList {QStringLiteral("a")});
    EXPECT_EQ(childTexts(node(QStringLiteral("Two"))), QStringList {QStringLiteral("a")});
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(
        responder.shown()[1].text,
        QStringLiteral("Are you sure you want to move the comment/template from folder \"One\" to folder "
                       "\"Two\"?"));

    // A folder moves into another after a Yes, never into its own subtree.
    responder.append(MS::Yes);
    EXPECT_TRUE(drop(QStringLiteral("Two"), QStringLiteral("One")));
    EXPECT_EQ(node(QStringLiteral("Two"))->parent(), node(QStringLiteral("One")));
    EXPECT_EQ(childTexts(node(QStringLiteral("Two"))), QStringList {QStringLiteral("a")});
    // Two now lies inside One, so One dropped on Two would go into its own subfolder.
    EXPECT_FALSE(drop(QStringLiteral("One"), QStringLiteral("Two")));
    ASSERT_EQ(responder.shown().size(), 4u);
    EXPECT_EQ(responder.shown()[2].text,
              QStringLiteral("Are you sure you want to move the folder \"Two\" into the folder \"One\"?"));
    EXPECT_EQ(responder.shown()[3].text,
              QStringLiteral("A folder cannot be moved into itself or into one of its own folders."));
}

// The body's keys and the tool bar's own commands: tags, page fields,
// the Tab key mode and insert mode in the status bar.
TEST_F(ResponsesWindow, BodyKeysAndToolBarCommands)
{
    ScriptedResponder responder;
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Letter"));
    select(QStringLiteral("Letter"));
    RichTextEdit *body = w.Edit_Body;
    QTest::keyClicks(body, QStringLiteral("Dear "));
    EXPECT_FALSE(w.Tree_Responses->dragEnabled()) << "a drag would reload the changed body";

    w.ToolBar_Response->commandAction(WPToolBar::InsertFieldCommand)->trigger();
    auto *tags = w.findChild<TagMenu *>();
    ASSERT_TRUE(tags);
    // Hidden so its actions can be triggered directly instead of through a popup.
    tags->hide();
    tags->actionAt(QStringLiteral("Client>Names>Names Combined"))->trigger();
    EXPECT_EQ(body->document()->toPlainText(), QStringLiteral("Dear <$Client>"));
    // Every entry writes its own tag.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    // triggerEveryTag gives back the text the entries wrote, compared with the text of every tag
    // in the prepared-comments menu.
    EXPECT_EQ(triggerEveryTag(tags), allTagsText(MergeTags::preparedCommentsMenu()));
    EXPECT_EQ(body->document()->toPlainText(),
              QStringLiteral("Dear <$Client>") + allTagsText(MergeTags::preparedCommentsMenu()));
    // Empties the body and types a short one again, so the page fields go into a known body.
    body->selectAll();
    QTest::keyClick(body, Qt::Key_Delete);
    QTest::keyClicks(body, QStringLiteral("Dear <$Client>"));

    for (WPToolBar::Command command : {WPToolBar::PageNumberCommand, WPToolBar::PageCountCommand})
        w.ToolBar_Response->commandAction(command)->trigger();
    w.Btn_Apply->click();
    EXPECT_TRUE(w.Tree_Responses->dragEnabled());
    PreparedLibrary library(m_data);
    const QByteArray stored = library.body(w.currentCommentCode()).value_or(QByteArray());
    // The stored RTF must hold PAGE and NUMPAGES, the page number and page count fields.
    EXPECT_TRUE(stored.contains("PAGE")) << stored.constData();
    EXPECT_TRUE(stored.contains("NUMPAGES")) << stored.constData();

    // F12 switches the Tab key between inserting a tab character and moving to the next field.
    QTest::keyClick(body, Qt::Key_F12);
    EXPECT_EQ(w.StatusPanels[2]->text(), QStringLiteral("Tab=TabChar"));
    QTest::keyClick(body, Qt::Key_F12);
    EXPECT_EQ(w.StatusPanels[2]->text(), QStringLiteral("Tab=NextField"));
    // Insert switches to overwrite mode, shown as OVR.
    QTest::keyClick(body, Qt::Key_Insert);
    EXPECT_EQ(w.StatusPanels[1]->text(), QStringLiteral("OVR"));
    EXPECT_FALSE(w.ToolBar_Response->commandAction(WPToolBar::CompletedCommand)->isVisible());
}

// Sort Folder lists the comments by description without regard to case.
TEST_F(ResponsesWindow, SortFolderIgnoresCase)
{
    ScriptedResponder responder;
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    // Made in the order b, A, c; the tree and the stored order are both checked after sorting.
    for (const char *name : {"b", "A", "c"})
        makeComment(QStringLiteral("Mine"), QLatin1String(name));
    select(QStringLiteral("Mine"));
    ASSERT_TRUE(w.PMenu_SortFolder->isEnabled());
    w.PMenu_SortFolder->trigger();
    const QStringList sorted = {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(childTexts(node(QStringLiteral("Mine"))), sorted);
    EXPECT_EQ(storedComments(QStringLiteral("Mine")), sorted);
}

// Use hands the comment's code to the main window and says so in the
// status bar; it is offered only when a report comment was being edited.
// Help names the window's topic; the last panel shows the hint of a button.
TEST_F(ResponsesWindow, UseEmitsTheCode)
{
    ScriptedResponder responder;
    TFResponses &w = open();
    // The first child of the working folder is taken as a comment of the starter library.
    QTreeWidgetItem *comment = node(WorkFolder)->child(0);
    w.Tree_Responses->setCurrentItem(comment);
    // Use stays disabled until the window is told a report comment is being edited.
    EXPECT_FALSE(w.Btn_Use->isEnabled());
    w.setUseEnabled(true);
    ASSERT_TRUE(w.Btn_Use->isEnabled());
    // The spy records each useComment emission; its first argument is the comment's code.
    QSignalSpy used(&w, &TFResponses::useComment);
    w.Btn_Use->click();
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used[0][0].toString(), w.currentCommentCode());
    EXPECT_FALSE(w.currentCommentCode().isEmpty());
    EXPECT_EQ(w.StatusPanels[3]->text(), QStringLiteral("Added: ") + comment->text(0));

    {
        // The fakes exist only within this block; the desktop records the addresses Help opens,
        // and the fragment names the topic.
        FakeGuide guide;
        FakeDesktop desktop;
        w.Btn_Help->click();
        ASSERT_EQ(desktop.urls.size(), 1);
        EXPECT_EQ(desktop.urls[0].fragment(), QStringLiteral("PreparedComments"));
    }
    // A plain Enter event sent to the Pack button is enough for the window to show the button's
    // status tip in the last panel.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w.Btn_Pack, &enter);
    EXPECT_EQ(w.StatusPanels[3]->text(), w.Btn_Pack->statusTip());
}

// Leaving a changed body asks; Yes stores it, No drops it.  Apply stores
// without asking.  F8 puts a check box into the body.
TEST_F(ResponsesWindow, SaveQuestionWhenLeavingAChangedBody)
{
    // Yes when leaving kept, No when leaving dropped.
    ScriptedResponder responder({MS::Yes, MS::No});
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("kept"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("dropped"));
    auto bodyOf = [&](const QString &name) {
        PreparedLibrary library(m_data);
        library.reload();
        for (const Item &item : library.comments(*folderCode(QStringLiteral("Mine")))) {
            if (item.description == name) {
                RichDocument document;
                document.loadRtf(library.body(item.code).value_or(QByteArray()));
                return document.plainText().trimmed();
            }
        }
        return QStringLiteral("<none>");
    };

    // Typing marks the body changed; selecting the folder leaves it and brings the save question.
    for (const QString &name : {QStringLiteral("kept"), QStringLiteral("dropped")}) {
        select(name);
        QTest::keyClicks(w.Edit_Body, QStringLiteral("Roof leaks"));
        EXPECT_TRUE(w.Btn_Apply->isEnabled());
        select(QStringLiteral("Mine"));
    }
    EXPECT_EQ(bodyOf(QStringLiteral("kept")), QStringLiteral("Roof leaks"));
    // No leaves dropped with the empty body it was created with.
    EXPECT_EQ(bodyOf(QStringLiteral("dropped")), QString());
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(
        responder.shown()[0].text,
        QStringLiteral("You have made changes to the comment body, do you want to save those changes?"));

    select(QStringLiteral("dropped"));
    // F8 puts the check box in front; only the typed text after it is checked, not how the check
    // box reads as plain text.
    QTest::keyClick(w.Edit_Body, Qt::Key_F8);
    QTest::keyClicks(w.Edit_Body, QStringLiteral("Gutters"));
    w.Btn_Apply->click();
    EXPECT_FALSE(w.Btn_Apply->isEnabled());
    EXPECT_TRUE(bodyOf(QStringLiteral("dropped")).endsWith(QStringLiteral(" Gutters")));
    // Apply stored the body without a question, so still only the two earlier questions were
    // shown.
    EXPECT_EQ(responder.shown().size(), 2u);
}

// Pack removes the deleted records for good after its question and says
// it has finished; the tree is read again.
TEST_F(ResponsesWindow, PackAfterDeletions)
{
    // Yes to the deletion, Cancel to the first Pack, Yes to the second.
    ScriptedResponder responder({MS::Yes, MS::Cancel, MS::Yes});
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Gone"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Stays"));
    select(QStringLiteral("Gone"));
    w.Btn_Delete->click(); // Yes
    // A deleted record is only marked and still counted until Pack, so the second Pack lowers the
    // count by exactly one.
    const quint32 before = m_data.DSet_PrepComments.recordCount();
    w.Btn_Pack->click(); // Cancel
    EXPECT_EQ(m_data.DSet_PrepComments.recordCount(), before);
    select(QStringLiteral("Stays"));
    w.Btn_Pack->click(); // Yes
    EXPECT_EQ(m_data.DSet_PrepComments.recordCount(), before - 1);
    EXPECT_EQ(childTexts(node(QStringLiteral("Mine"))), QStringList {QStringLiteral("Stays")});
    // After the tree is read again the selection comes back to the comment that was current.
    EXPECT_EQ(w.Tree_Responses->currentItem()->text(0), QStringLiteral("Stays"));
    EXPECT_TRUE(w.Btn_Pack->isEnabled());
    ASSERT_EQ(responder.shown().size(), 4u);
    EXPECT_EQ(
        responder.shown()[1].text,
        QStringLiteral("The Pack operation will remove any items marked for deletion from the Prepared "
                       "Responses Database.  Select \"Yes\" if you want to continue with this operation."));
    EXPECT_EQ(responder.shown()[3].kind, MS::Information);
    EXPECT_EQ(responder.shown()[3].text, QStringLiteral("Pack of Prepared Comments database has completed"));
}

// Another program that holds what Pack or Apply needs: Pack says which
// table and keeps every record; a body that cannot be stored stays as typed
// with Apply, and the selection stays on it.
TEST_F(ResponsesWindow, TablesHeldByAnotherProgram)
{
    // No responder here; each block below has its own answers.
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Gone"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Stays"));
    const QString comments = m_data.DSet_PrepComments.filePath();
    // Starts the helper program and waits up to 10 seconds for its first line, which must be the
    // ready word, so the table is surely held before the window acts.
    const auto holdBy = [&](QProcess &other, const QStringList &arguments, const QByteArray &ready) {
        other.start(QStringLiteral(CPI_TEST_BIN_DIR "/xbhelper"), arguments);
        ASSERT_TRUE(other.waitForReadyRead(10000));
        ASSERT_EQ(other.readLine().trimmed(), ready);
    };
    // Tells the helper to finish, then waits up to 10 seconds for it to exit.
    const auto release = [](QProcess &other) {
        other.write("done\n");
        other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(10000));
    };

    {
        // Yes to the deletion, Yes to Pack, Ok to its error.
        ScriptedResponder responder({MS::Yes, MS::Yes, MS::Ok});
        select(QStringLiteral("Gone"));
        w.Btn_Delete->click();
        const quint32 records = m_data.DSet_PrepComments.recordCount();
        QProcess other;
        // While the helper keeps the comments table open, Pack fails with an error naming
        // DB_PreparedComments.
        holdBy(other, {QStringLiteral("hold"), comments, QStringLiteral("shared")}, "open");
        w.Btn_Pack->click();
        release(other);
        ASSERT_EQ(responder.shown().size(), 3u) << texts(responder).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(responder.shown()[2].kind, MS::Error);
        EXPECT_TRUE(
            responder.shown()[2].text.contains(QLatin1String("DB_PreparedComments"), Qt::CaseInsensitive))
            << responder.shown()[2].text.toStdString();
        EXPECT_EQ(m_data.DSet_PrepComments.recordCount(), records);
        // Gone is still marked deleted, so it is not listed even though no record was removed.
        EXPECT_EQ(storedComments(QStringLiteral("Mine")), QStringList {QStringLiteral("Stays")});
    }

    select(QStringLiteral("Stays"));
    // Finds the record number of Stays through the CODE index; the guard puts the table's former
    // index tag back when the lambda returns.
    const quint32 recno = [&] {
        XbTable &t = m_data.DSet_PrepComments;
        TMData::TagGuard guard(t);
        t.setIndexTag(QStringLiteral("CODE"));
        EXPECT_TRUE(t.findKey(w.currentCommentCode()));
        return t.recordNumber();
    }();
    QTest::keyClicks(w.Edit_Body, QStringLiteral("Loose shingles"));
    QProcess other;
    // The helper locks just that record, so storing the Stays body fails.
    holdBy(other, {QStringLiteral("lock"), comments, QString::number(recno)}, "locked");
    {
        // Ok to Apply's error, Yes to the save question on leaving, Ok to the second error.
        ScriptedResponder responder({MS::Ok, MS::Yes, MS::Ok});
        w.Btn_Apply->click();
        select(QStringLiteral("Mine")); // Yes to the save question
        ASSERT_EQ(responder.shown().size(), 3u);
        for (int i : {0, 2}) {
            EXPECT_EQ(responder.shown()[i].kind, MS::Error);
            EXPECT_TRUE(
                responder.shown()[i].text.contains(QLatin1String("DB_PreparedComments"), Qt::CaseInsensitive))
                << responder.shown()[i].text.toStdString();
        }
    }
    // The failed store keeps the selection on Stays, the typed body and an enabled Apply.
    EXPECT_EQ(w.Tree_Responses->currentItem()->text(0), QStringLiteral("Stays"));
    EXPECT_TRUE(w.Btn_Apply->isEnabled());
    EXPECT_EQ(w.Edit_Body->richDocument()->plainText().trimmed(), QStringLiteral("Loose shingles"));
    release(other);
    // With the lock released, the same Apply now stores the body.
    w.Btn_Apply->click();
    EXPECT_FALSE(w.Btn_Apply->isEnabled());
    PreparedLibrary library(m_data);
    library.reload();
    RichDocument stored;
    stored.loadRtf(library.body(w.currentCommentCode()).value_or(QByteArray()));
    EXPECT_EQ(stored.plainText().trimmed(), QStringLiteral("Loose shingles"));
}

// Save As Prepared Comment: the window opens with a new comment holding
// the description and body handed over, its description being edited.
TEST_F(ResponsesWindow, PendingCommentIsCreatedOnOpening)
{
    ScriptedResponder responder;
    RichDocument report;
    // The body handed over as RTF, the way Save As hands over a report comment.
    QTextCursor(report.body()).insertText(QStringLiteral("Water stains at the ceiling"));
    m_window = std::make_unique<TFResponses>(&m_data, m_settings.get(), m_folders);
    m_window->setStartFolder(*folderCode(WorkFolder));
    // Set before show, because the comment is created when the window opens.
    m_window->setPendingComment(QStringLiteral("new"), report.toRtf());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // The new comment is stored last in the working folder.
    EXPECT_TRUE(storedComments(WorkFolder).endsWith(QStringLiteral("new")));
    ASSERT_TRUE(m_window->Tree_Responses->currentItem());
    EXPECT_EQ(m_window->Tree_Responses->currentItem()->text(0), QStringLiteral("new"));
    EXPECT_EQ(m_window->Edit_Body->richDocument()->plainText().trimmed(),
              QStringLiteral("Water stains at the ceiling"));
    // The description editor is already open on the new comment, so typing renames it.
    typeDescription(QStringLiteral("Stains"));
    EXPECT_TRUE(storedComments(WorkFolder).endsWith(QStringLiteral("Stains")));

    // The next new comment is an ordinary one.
    m_window->Btn_NewRsp->click();
    // Escape with nothing typed keeps the default description of an ordinary new comment.
    typeDescription(QString(), Qt::Key_Escape);
    EXPECT_TRUE(storedComments(WorkFolder).endsWith(QStringLiteral("New Comment Description")));
    EXPECT_TRUE(responder.shown().empty());
}

// A new comment in the custom disclaimer or inspection details folder may
// start from the sample installed beside the program.
TEST_F(ResponsesWindow, SampleBodiesForCustomPages)
{
    // Yes fills the disclaimer from its sample; No leaves the inspection details empty.
    ScriptedResponder responder({MS::Yes, MS::No});
    TFResponses &w = open(QStringLiteral("Custom Title Page Disclaimer"));
    w.Btn_NewRsp->click();
    typeDescription(QStringLiteral("Mine"));
    EXPECT_FALSE(w.Edit_Body->richDocument()->isEmpty());
    select(QStringLiteral("Custom Title Page Inspection Details"));
    w.Btn_NewRsp->click();
    typeDescription(QStringLiteral("Details"));
    EXPECT_TRUE(w.Edit_Body->richDocument()->isEmpty());
    ASSERT_EQ(responder.shown().size(), 2u);
    EXPECT_EQ(
        responder.shown()[0].text,
        QStringLiteral("You are creating a new custom disclaimer.  Would you like CorvanePI to pre-fill "
                       "the custom disclaimer with a generic version to start you off with?"));
    EXPECT_TRUE(responder.shown()[1].text.startsWith(
        QStringLiteral("You are creating a new custom inspection details section for the title page.")));
}

// A comment another program deleted since the tree was read gives a
// warning on selection and an empty, disabled body.
TEST_F(ResponsesWindow, VanishedCommentWarns)
{
    ScriptedResponder responder;
    TFResponses &w = open();
    makeFolder(QStringLiteral("Mine"));
    makeComment(QStringLiteral("Mine"), QStringLiteral("Gone"));
    // The comment just made is current, so its code can be taken here.
    const QString code = w.currentCommentCode();
    // The selection is moved away before the record is removed, so the body is not open while it
    // vanishes.
    select(QStringLiteral("Mine"));
    // A second library on the same data removes the record behind the window's tree.
    PreparedLibrary other(m_data);
    other.reload();
    ASSERT_EQ(other.remove(PreparedLibrary::CommentItem, code), PreparedLibrary::Done);
    select(QStringLiteral("Gone"));
    EXPECT_FALSE(w.Edit_Body->isEnabled());
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].kind, MS::Warning);
    EXPECT_EQ(responder.shown()[0].text,
              QStringLiteral("Comment no longer available.  It may have been deleted "
                             "by another application since this dialog was last "
                             "loaded."));
}

// A stored place beyond the screen is pulled back onto it.
TEST_F(ResponsesWindow, PlacementKeptOnTheScreen)
{
    // The stored size is kept; the position lies far off the screen, e.g. on a 1920 by 1080 screen
    // it is pulled back to 1900, 1060.
    WindowPlacement stored;
    stored.width = 700;
    stored.height = 500;
    stored.left = 100000;
    stored.top = 100000;
    stored.tocHeight = 40;
    m_settings->setPreparedCommentsWindow(stored);
    TFResponses &w = open();
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_EQ(w.pos(), QPoint(screen.width() - 20, screen.height() - 20));
    EXPECT_EQ(w.size(), QSize(700, 500));
}

} // namespace
