/*
 * Runs the prepared comments window: a tree of library folders and comments above an editor for
 * the selected comment's body. Nodes carry their kind and library code as item data, and Private
 * caches Items by code: all folders when the tree is built, and a folder's comments once it is
 * first shown open. A change of selection goes through currentChanged(), which saves or drops the
 * edited body before showBody() loads the next one. The filling flag silences the tree's signals
 * while code changes nodes, and ResponseTree passes drops on to dropOnItem().
 */
#include "TFResponses.h"

#include "AppSettings.h"
#include "BusyCursor.h"
#include "MergeTags.h"
#include "MessageService.h"
#include "PreparedLibrary.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"
#include "TMData.h"
#include "TagMenu.h"
#include "UserGuide.h"
#include "WPToolBar.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextCursor>
#include <QTreeWidget>

namespace {

using Item = PreparedLibrary::Item;
using Result = PreparedLibrary::Result;

// The tree's own drag data: the kind number, a blank and the code.
const QString DragMimeType = QStringLiteral("application/x-corvane-prepared-item");

// Item data on column 0 of the nodes, read back by kindOf() and codeOf().
enum NodeRole {
    KindRole = Qt::UserRole,
    CodeRole,
    // Set false on a folder when it is added, and true once refillComments() has listed its
    // comments; the root starts true.
    LoadedRole, // a folder whose comments are in the tree
};

// The default tab stop every loaded body gets in applyBodyLayout().
constexpr int BodyTabStop = 360;
// Used when no placement is stored: the window's size, centred on the primary screen, and the tree
// pane's height, which is also the least height that pane gets.
constexpr int DefaultWidth = 609;
constexpr int DefaultHeight = 468;
constexpr int MinimumTocHeight = 127;

// A null node reads as the root.
PreparedLibrary::ItemKind kindOf(const QTreeWidgetItem *node)
{
    return node ? PreparedLibrary::ItemKind(node->data(0, KindRole).toInt()) : PreparedLibrary::RootItem;
}

// The root has no code stored and gives an empty string, the key folderNodes files it under and
// the code subfolders() is asked for at the top.
QString codeOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, CodeRole).toString() : QString();
}

// Trimmed and cut to the library's description length, the form shown after a rename or taken from
// a pending comment.
QString describe(const QString &description)
{
    return description.trimmed().left(PreparedLibrary::DescriptionLength);
}

// The tree hands its drops to the window instead of moving items itself:
// the library decides where a comment or folder lands.
class ResponseTree : public QTreeWidget
{
public:
    explicit ResponseTree(TFResponses *window)
        : QTreeWidget(window)
        , m_window(window)
    { }

protected:
    // Only the tree's own format is accepted, so text or files dragged in from elsewhere are
    // refused.
    QStringList mimeTypes() const override { return {DragMimeType}; }
    // One node per drag; any other count gives no drag data and so no drag.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        return items.size() == 1 ? TFResponses::dragData(items.first()) : nullptr;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // The base class runs first for its drop indicator and scrolling, and its decision is then
    // replaced: a drag is accepted only with the tree's format over a node, and refused over empty
    // space.
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        QTreeWidget::dragMoveEvent(event);
        if (event->mimeData()->hasFormat(DragMimeType) && itemAt(event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // QTreeWidget::dropEvent() is not called, so the view moves no node itself; where the item
    // lands is settled by dropOnItem() and the library.
    void dropEvent(QDropEvent *event) override
    {
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        // Ignored, so the drag source removes nothing: the window has
        // rebuilt the nodes concerned already.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // The base class's leave handling clears the drop indicator and stops the auto scroll that
        // the drag moves started.
        QDragLeaveEvent leave;
        QTreeWidget::dragLeaveEvent(&leave);
        if (target)
            m_window->dropOnItem(event->mimeData(), target);
    }

private:
    TFResponses *m_window;
};

} // namespace

// The window's state, reached through d; q points back at the window for its widgets.
struct TFResponses::Private
{
    Private(TFResponses *window, TMData *d, AppSettings *s, const Folders &f)
        : q(window)
        , data(d)
        , settings(s)
        , folders(f)
    { }

    TFResponses *q;
    TMData *data;
    AppSettings *settings;
    Folders folders;
    // Made in the window's constructor from *data, and reloaded before the first tree is built.
    std::unique_ptr<PreparedLibrary> library;
    // The document Edit_Body edits; it holds the body of bodyCode, or nothing.
    RichDocument document;
    QSplitter *splitter = nullptr;
    TagMenu *tagMenu = nullptr;
    // Items read from the library, keyed by code. value() for a code that is not cached gives a
    // default Item, whose flags then decide what is allowed.
    QHash<QString, Item> folderItems;
    QHash<QString, Item> commentItems;
    // The node of each cached folder code, with the root under the empty code. An entry goes when
    // its folder is deleted or the tree is rebuilt.
    QHash<QString, QTreeWidgetItem *> folderNodes;
    QTreeWidgetItem *rootNode = nullptr;
    QString startFolder;
    // Set by setPendingComment(). The next newComment() that reaches a folder uses them for the
    // new comment and clears them.
    QString pendingDescription;
    QByteArray pendingRtf;
    bool pending = false;
    // Set by setUseEnabled(); Use works only while it is set.
    bool useEnabled = false;
    // Marks the first show, so showEvent() does its work once.
    bool opened = false;
    // Adding, deleting or renaming nodes emits currentItemChanged and itemChanged; while this is
    // set, currentChanged() and renamed() return at once.
    bool filling = false; // the tree is being filled: no rename, no selection work
    // saveBody() writes the editor's text to this code.
    QString bodyCode; // the comment shown in the body, empty when none

    void buildTree();
    QTreeWidgetItem *addFolderNode(QTreeWidgetItem *parent, const Item &item);
    QTreeWidgetItem *addCommentNode(QTreeWidgetItem *folderNode, const Item &item);
    void loadComments(QTreeWidgetItem *folderNode);
    void refillComments(QTreeWidgetItem *folderNode);
    void ensureLoaded(QTreeWidgetItem *folderNode);
    QTreeWidgetItem *folderNodeOf(QTreeWidgetItem *node) const;
    QTreeWidgetItem *commentNode(const QString &code) const;
    void select(QTreeWidgetItem *node);

    void currentChanged(QTreeWidgetItem *current);
    void updateControls();
    void showBody(QTreeWidgetItem *node);
    void clearBody(bool enabled);
    void applyBodyLayout(const Item &item);
    QFont commentFont() const;

    enum SaveMode { AskFirst, SaveWithoutAsking };
    bool saveBody(SaveMode mode);
    void bodyModifiedChanged(bool modified);

    void newFolder();
    void newComment();
    void deleteSelection();
    void renamed(QTreeWidgetItem *node);
    void sortFolder();
    void pack();
    void use();
    void command(WPToolBar::Command command);
    void toggleCheckBox();
    void toggleTabMode();
    void report(Result result, PreparedLibrary::ItemKind kind);
    void storePlacement();
};

// --- the tree ---------------------------------------------------------------

void TFResponses::Private::buildTree()
{
    // Rebuilding drops every node and cached Item. filling keeps the tree's clear() from running
    // currentChanged() on nodes that are going away.
    filling = true;
    q->Tree_Responses->clear();
    folderItems.clear();
    commentItems.clear();
    folderNodes.clear();
    // The root has an empty code and no comments of its own (LoadedRole true); it can be selected
    // but not renamed, dragged or dropped on.
    rootNode =
        new QTreeWidgetItem(q->Tree_Responses, {QStringLiteral("Available Prepared Comments and Templates")});
    rootNode->setData(0, KindRole, PreparedLibrary::RootItem);
    rootNode->setData(0, LoadedRole, true);
    rootNode->setIcon(0, q->style()->standardIcon(QStyle::SP_DriveHDIcon));
    rootNode->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    folderNodes.insert(QString(), rootNode);
    // Each folder adds its subfolders recursively, so the whole folder tree is read now; the
    // comments wait for ensureLoaded().
    const QList<Item> top = library->subfolders(QString());
    for (const Item &item : top)
        addFolderNode(rootNode, item);
    // filling is reset before ensureLoaded(), which sets and restores it itself inside
    // refillComments().
    filling = false;
    // Lists the comments of the top folders; the root itself has none.
    ensureLoaded(rootNode);
    rootNode->setExpanded(true);
}

QTreeWidgetItem *TFResponses::Private::addFolderNode(QTreeWidgetItem *parent, const Item &item)
{
    // The node is created without a parent and inserted by index, subfolders first and comments
    // after. With folders A and B and one comment under the parent, at ends at 2 and the new
    // folder goes between B and the comment.
    auto *node = new QTreeWidgetItem({item.description});
    // A new subfolder goes after the other subfolders, before the comments.
    int at = 0;
    while (at < parent->childCount() && kindOf(parent->child(at)) == PreparedLibrary::FolderItem)
        ++at;
    parent->insertChild(at, node);
    node->setData(0, KindRole, PreparedLibrary::FolderItem);
    node->setData(0, CodeRole, item.code);
    node->setData(0, LoadedRole, false);
    node->setIcon(0, q->style()->standardIcon(QStyle::SP_DirIcon));
    // A read-only folder can be neither renamed nor dragged; only folders that allow adds take
    // drops.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!item.readOnly)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    if (item.allowAdds)
        flags |= Qt::ItemIsDropEnabled;
    node->setFlags(flags);
    // insert() replaces any entry already cached for the code.
    folderItems.insert(item.code, item);
    folderNodes.insert(item.code, node);
    const QList<Item> subfolders = library->subfolders(item.code);
    for (const Item &sub : subfolders)
        addFolderNode(node, sub);
    return node;
}

QTreeWidgetItem *TFResponses::Private::addCommentNode(QTreeWidgetItem *folderNode, const Item &item)
{
    // Appended last, after every subfolder, which keeps the order addFolderNode() counts on.
    auto *node = new QTreeWidgetItem(folderNode, {item.description});
    node->setData(0, KindRole, PreparedLibrary::CommentItem);
    node->setData(0, CodeRole, item.code);
    node->setIcon(0, q->style()->standardIcon(QStyle::SP_FileIcon));
    // Comments take drops: a comment dropped on one goes before it, in its folder.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (!item.readOnly)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    node->setFlags(flags);
    commentItems.insert(item.code, item);
    return node;
}

void TFResponses::Private::loadComments(QTreeWidgetItem *folderNode)
{
    // Reads only the first time; refillComments() reads again.
    if (folderNode->data(0, LoadedRole).toBool())
        return;
    refillComments(folderNode);
}

void TFResponses::Private::refillComments(QTreeWidgetItem *folderNode)
{
    // filling is restored rather than reset, so a caller that set it, such as dropOnItem(), keeps
    // it set.
    const bool wasFilling = filling;
    filling = true;
    // Goes backwards, so deleting a child never shifts one not yet visited; only comment children
    // go, and subfolders stay.
    for (int i = folderNode->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *child = folderNode->child(i);
        if (kindOf(child) == PreparedLibrary::CommentItem) {
            commentItems.remove(codeOf(child));
            // The body of a comment about to go is forgotten only when that node is the current
            // one. Nothing unsaved is lost this way: the commands save first, and drags are off
            // while the body is modified.
            if (codeOf(child) == bodyCode && q->Tree_Responses->currentItem() == child)
                bodyCode.clear();
            delete child;
        }
    }
    folderNode->setData(0, LoadedRole, true);
    // The root has no comments of its own, so it is only marked as loaded.
    if (kindOf(folderNode) == PreparedLibrary::FolderItem) {
        const QList<Item> comments = library->comments(codeOf(folderNode));
        for (const Item &item : comments)
            addCommentNode(folderNode, item);
    }
    filling = wasFilling;
}

// A folder shown open lists its comments and those of its subfolders, so
// each subfolder knows whether it can be opened.
void TFResponses::Private::ensureLoaded(QTreeWidgetItem *folderNode)
{
    // Comments and nulls have nothing to load.
    if (!folderNode || kindOf(folderNode) == PreparedLibrary::CommentItem)
        return;
    try {
        loadComments(folderNode);
        for (int i = 0; i < folderNode->childCount(); ++i) {
            if (kindOf(folderNode->child(i)) == PreparedLibrary::FolderItem)
                loadComments(folderNode->child(i));
        }
    } catch (const std::exception &error) {
        // The tree then stays as far as it got.
        MessageService::error(q, QStringLiteral("The prepared comments could not be read."), error);
    }
}

QTreeWidgetItem *TFResponses::Private::folderNodeOf(QTreeWidgetItem *node) const
{
    // A comment gives its folder; a folder, the root or null is returned as it is.
    if (node && kindOf(node) == PreparedLibrary::CommentItem)
        return node->parent();
    return node;
}

QTreeWidgetItem *TFResponses::Private::commentNode(const QString &code) const
{
    // The cached parentCode picks the one folder that is scanned; the result is null when the
    // comment is not a child there.
    const Item item = commentItems.value(code);
    QTreeWidgetItem *folder = folderNodes.value(item.parentCode);
    for (int i = 0; folder && i < folder->childCount(); ++i) {
        if (kindOf(folder->child(i)) == PreparedLibrary::CommentItem && codeOf(folder->child(i)) == code)
            return folder->child(i);
    }
    return nullptr;
}

void TFResponses::Private::select(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Ancestors are expanded first so that scrollToItem() can reach the node; each expansion emits
    // itemExpanded, which loads that folder's comments.
    for (QTreeWidgetItem *parent = node->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    // Emits currentItemChanged, and so runs currentChanged(), unless filling is set or the node is
    // already current.
    q->Tree_Responses->setCurrentItem(node);
    q->Tree_Responses->scrollToItem(node);
}

// --- selection and body -----------------------------------------------------

void TFResponses::Private::currentChanged(QTreeWidgetItem *current)
{
    if (filling)
        return;
    // saveBody() fails only when the library could not store the body (TableFailed). The selection
    // is then put back on the unsaved comment, under filling so this doesn't run again. If that
    // node is gone, the selection stays moved while the editor keeps the unsaved text.
    if (!saveBody(AskFirst)) {
        // Back to the comment whose body is still unsaved.
        if (QTreeWidgetItem *unsaved = commentNode(bodyCode)) {
            filling = true;
            q->Tree_Responses->setCurrentItem(unsaved);
            filling = false;
        }
        updateControls();
        return;
    }
    // A folder that is chosen lists its comments and those of its subfolders.
    if (current && kindOf(current) != PreparedLibrary::CommentItem)
        ensureLoaded(current);
    // A folder, the root or null clears the editor.
    showBody(current);
    updateControls();
}

void TFResponses::Private::updateControls()
{
    QTreeWidgetItem *node = q->Tree_Responses->currentItem();
    const PreparedLibrary::ItemKind kind = kindOf(node);
    bool adds = false, removable = false, sortable = false;
    // For a folder, New needs allowAdds, Delete and Rename need a writable folder, and Sort needs
    // any child node at all.
    if (node && kind == PreparedLibrary::FolderItem) {
        const Item item = folderItems.value(codeOf(node));
        adds = item.allowAdds;
        removable = !item.readOnly;
        sortable = node->childCount() > 0;
    } else if (node && kind == PreparedLibrary::CommentItem) {
        adds = true;
        removable = !commentItems.value(codeOf(node)).readOnly;
        sortable = true;
    }
    q->Btn_NewRsp->setEnabled(adds);
    q->Btn_NewFolder->setEnabled(adds);
    q->Btn_Delete->setEnabled(removable);
    q->PMenu_Rename->setEnabled(removable);
    q->PMenu_SortFolder->setEnabled(sortable);
    q->Btn_Use->setEnabled(node && kind == PreparedLibrary::CommentItem && useEnabled);
    // Apply needs both unsaved edits and a comment the editor belongs to.
    q->Btn_Apply->setEnabled(q->Edit_Body->isModified() && !bodyCode.isEmpty());
}

void TFResponses::Private::showBody(QTreeWidgetItem *node)
{
    if (!node || kindOf(node) != PreparedLibrary::CommentItem) {
        clearBody(false);
        return;
    }
    const QString code = codeOf(node);
    std::optional<QByteArray> body;
    try {
        // A read can throw, or give no value when the comment is no longer in the library; either
        // way the editor is emptied and disabled.
        body = library->body(code);
    } catch (const std::exception &error) {
        clearBody(false);
        MessageService::error(q, QStringLiteral("The prepared comment could not be read."), error);
        return;
    }
    if (!body) {
        clearBody(false);
        MessageService::show(
            q, MessageService::Warning,
            PreparedLibrary::message(PreparedLibrary::ItemGone, PreparedLibrary::CommentItem));
        return;
    }
    document.clear();
    // An empty stored body is an empty document, and no RTF is parsed.
    if (!body->isEmpty())
        document.loadRtf(*body);
    // An empty body starts in the comment font from the preferences, so the first text typed gets
    // it.
    if (document.isEmpty())
        document.setDefaultFont(commentFont());
    applyBodyLayout(commentItems.value(code));
    q->Edit_Body->setEnabled(true);
    q->Edit_Body->setReadOnly(false);
    q->ToolBar_Response->setEditor(q->Edit_Body);
    q->Edit_Body->moveCursor(QTextCursor::Start);
    q->Edit_Body->verticalScrollBar()->setValue(0);
    // Undo starts at the loaded text, so it can't bring back the previous comment's body.
    document.body()->clearUndoRedoStacks();
    // bodyCode is set before the modified flag is cleared, because the modifiedChanged handler
    // reads it to enable Apply; clearing the flag last also undoes any change the loading made.
    bodyCode = code;
    q->Edit_Body->setModified(false);
}

void TFResponses::Private::clearBody(bool enabled)
{
    bodyCode.clear();
    document.clear();
    // With enabled true, the toolbar stays on the editor; with false, both are disabled.
    q->Edit_Body->setEnabled(enabled);
    q->ToolBar_Response->setEditor(enabled ? q->Edit_Body : nullptr);
    document.body()->clearUndoRedoStacks();
    q->Edit_Body->setModified(false);
}

void TFResponses::Private::applyBodyLayout(const Item &item)
{
    const RichPageSetup setup = document.pageSetup();
    // The top and bottom margins stay as the document has them; the left and right ones come from
    // the comment's Item.
    document.setPageMargins(item.leftMargin, setup.marginTop, item.rightMargin, setup.marginBottom);
    document.setDefaultTabStop(BodyTabStop);
    q->Edit_Body->setZoom(settings->notes().zoomLevel);
}

QFont TFResponses::Private::commentFont() const
{
    const PreferenceSettings &p = settings->preferences();
    QFont font(p.commentFont, p.commentFontSize);
    // commentFontStyle is 1 for italic, 2 for bold and 3 for both; any other value gives plain
    // text.
    font.setItalic(p.commentFontStyle == 1 || p.commentFontStyle == 3);
    font.setBold(p.commentFontStyle == 2 || p.commentFontStyle == 3);
    return font;
}

// False when the body could not be stored: it stays as typed, modified,
// with Apply, and the step that wanted it saved does not happen.
bool TFResponses::Private::saveBody(SaveMode mode)
{
    // Nothing to store: either no comment is in the editor or it has no edits.
    if (bodyCode.isEmpty() || !q->Edit_Body->isModified())
        return true;
    // When the answer is No, the edits are dropped only by clearing the flag; the text stays in
    // the editor until another body is loaded, and the caller goes on.
    if (mode == AskFirst
        && MessageService::show(
               q, MessageService::Confirmation,
               QStringLiteral("You have made changes to the comment body, do you want to save "
                              "those changes?"),
               MessageService::Yes | MessageService::No)
            != MessageService::Yes) {
        q->Edit_Body->setModified(false);
        return true;
    }
    // An empty document is stored as no bytes, the form showBody() reads as empty.
    const QByteArray rtf = document.isEmpty() ? QByteArray() : document.toRtf();
    const Result result = library->setBody(bodyCode, rtf);
    // TableFailed keeps the edits, still modified, and stops the caller. Any other failure is
    // reported but treated as saved: the flag is cleared and the caller goes on.
    if (result == PreparedLibrary::TableFailed) {
        report(result, PreparedLibrary::CommentItem);
        return false;
    }
    if (result != PreparedLibrary::Done)
        report(result, PreparedLibrary::CommentItem);
    q->Edit_Body->setModified(false);
    return true;
}

void TFResponses::Private::bodyModifiedChanged(bool modified)
{
    q->Btn_Apply->setEnabled(modified && !bodyCode.isEmpty());
    // A drag would reselect and reload the body.
    q->Tree_Responses->setDragEnabled(!modified);
}

// --- commands ---------------------------------------------------------------

void TFResponses::Private::report(Result result, PreparedLibrary::ItemKind kind)
{
    // The library's own error text wins over the generic message for the result and kind.
    const QString text =
        library->errorString().isEmpty() ? PreparedLibrary::message(result, kind) : library->errorString();
    // TableFailed shows as an error, and every other result as information.
    MessageService::show(
        q, result == PreparedLibrary::TableFailed ? MessageService::Error : MessageService::Information,
        text);
}

void TFResponses::Private::newFolder()
{
    if (!saveBody(AskFirst))
        return;
    // The parent is the selection's folder; with the root or nothing selected, no folder is made
    // here.
    QTreeWidgetItem *parent = folderNodeOf(q->Tree_Responses->currentItem());
    if (!parent || kindOf(parent) != PreparedLibrary::FolderItem)
        return;
    QString code;
    const Result result = library->newFolder(codeOf(parent), QStringLiteral("New Folder Description"), &code);
    if (result != PreparedLibrary::Done) {
        report(result, PreparedLibrary::FolderItem);
        return;
    }
    // Read back for the flags and description the library gave it.
    const std::optional<Item> item = library->folder(code);
    if (!item)
        return;
    // filling covers the new node's setData calls, which emit itemChanged.
    filling = true;
    QTreeWidgetItem *node = addFolderNode(parent, *item);
    // A new folder has no comments, so it counts as loaded without a read.
    node->setData(0, LoadedRole, true);
    filling = false;
    select(node);
    q->Tree_Responses->setFocus();
    // Opens the inline editor; committing it emits itemChanged, and renamed() stores the
    // description.
    q->Tree_Responses->editItem(node);
}

void TFResponses::Private::newComment()
{
    if (!saveBody(AskFirst))
        return;
    QTreeWidgetItem *folderNode = folderNodeOf(q->Tree_Responses->currentItem());
    if (!folderNode || kindOf(folderNode) != PreparedLibrary::FolderItem)
        return;
    const QString folderCode = codeOf(folderNode);
    // Loaded before adding, because a later first load would delete every comment node, the new
    // current one too, and list them again.
    ensureLoaded(folderNode);

    // A pending comment gives its description and body. It is used up here even when the creation
    // below fails, but the returns above leave it for later.
    const QString description = pending && !pendingDescription.isEmpty()
        ? describe(pendingDescription)
        : QStringLiteral("New Comment Description");
    QByteArray rtf = pending ? pendingRtf : QByteArray();
    pending = false;
    pendingDescription.clear();
    pendingRtf.clear();

    // A new custom disclaimer or inspection details page may start from
    // the sample installed with the program.
    const PreparedFolders::CustomFolderCodes &custom = data->customFolderCodes();
    QString sample, question;
    // Only a non-empty folder code can match a custom folder.
    if (!folderCode.isEmpty() && folderCode == custom.disclaimer) {
        sample = QStringLiteral("SampleDisclaimer.rtf");
        question = QStringLiteral("You are creating a new custom disclaimer.  Would you like CorvanePI to "
                                  "pre-fill the custom disclaimer with a generic version to start you off "
                                  "with?");
    } else if (!folderCode.isEmpty() && folderCode == custom.inspectionDetails) {
        sample = QStringLiteral("SampleInspectionDetails.rtf");
        question = QStringLiteral("You are creating a new custom inspection details section for the title "
                                  "page.  Would you like CorvanePI to pre-fill the custom inspection details "
                                  "section with a generic version to start you off with?");
    }
    const QString sampleFile = QDir(folders.installDir()).filePath(sample);
    // The sample is offered only for a custom folder, when its file exists and the user answers
    // Yes.
    if (!sample.isEmpty() && QFileInfo::exists(sampleFile)
        && MessageService::show(q, MessageService::Confirmation, question,
                                MessageService::Yes | MessageService::No)
            == MessageService::Yes) {
        RichDocument body;
        try {
            body.loadRtfFile(sampleFile);
            // The sample replaces any pending body; if reading throws, rtf keeps what it had.
            rtf = body.isEmpty() ? QByteArray() : body.toRtf();
        } catch (const std::exception &error) {
            MessageService::error(q, QStringLiteral("The sample could not be read."), error);
        }
    }

    QString code;
    const Result result = library->newComment(folderCode, description, rtf, &code);
    if (result != PreparedLibrary::Done) {
        report(result, PreparedLibrary::CommentItem);
        return;
    }
    const std::optional<Item> item = library->comment(code);
    if (!item) {
        MessageService::show(q, MessageService::Warning,
                             QStringLiteral("Cannot find the comment just added.  Please pack and repair the "
                                            "database before continuing."));
        return;
    }
    // filling keeps the new node from running renamed() or currentChanged() while it is added;
    // select() then shows it.
    filling = true;
    QTreeWidgetItem *node = addCommentNode(folderNode, *item);
    filling = false;
    select(node);
    q->Tree_Responses->setFocus();
    q->Tree_Responses->editItem(node);
}

void TFResponses::Private::deleteSelection()
{
    if (!saveBody(AskFirst))
        return;
    QTreeWidgetItem *node = q->Tree_Responses->currentItem();
    if (!node)
        return;
    const PreparedLibrary::ItemKind kind = kindOf(node);
    // The root is refused with the library's message.
    if (kind == PreparedLibrary::RootItem) {
        MessageService::information(q, PreparedLibrary::message(PreparedLibrary::RootRefused));
        return;
    }
    const QString code = codeOf(node);
    QString question;
    if (kind == PreparedLibrary::FolderItem) {
        // The folder is loaded first so that childCount() counts its comments; hasChildren() asks
        // the library as well.
        ensureLoaded(node);
        if (node->childCount() > 0 || library->hasChildren(code)) {
            MessageService::information(q, PreparedLibrary::message(PreparedLibrary::FolderNotEmptyRefused));
            return;
        }
        question = QStringLiteral("Are you sure you want to permanently delete the selected folder: ");
    } else {
        question =
            QStringLiteral("Are you sure you want to permanently delete the selected Prepared Comment: ");
    }
    if (MessageService::show(q, MessageService::Confirmation, question + node->text(0) + QLatin1Char('?'),
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return;
    const Result result = library->remove(kind, code);
    // ItemGone counts as deleted, and the node goes either way.
    if (result != PreparedLibrary::Done && result != PreparedLibrary::ItemGone) {
        report(result, kind);
        return;
    }
    if (kind == PreparedLibrary::FolderItem) {
        folderItems.remove(code);
        folderNodes.remove(code);
    } else {
        commentItems.remove(code);
    }
    // Whatever the editor held was saved or dropped above, so nothing more is written for it.
    bodyCode.clear();
    filling = true;
    // Deleting the current node lets Qt move the selection silently under filling;
    // currentChanged() is then run by hand for the new current node.
    delete node;
    filling = false;
    currentChanged(q->Tree_Responses->currentItem());
}

void TFResponses::Private::renamed(QTreeWidgetItem *node)
{
    if (filling || !node)
        return;
    const PreparedLibrary::ItemKind kind = kindOf(node);
    const QString code = codeOf(node);
    QHash<QString, Item> &items = kind == PreparedLibrary::FolderItem ? folderItems : commentItems;
    // The root and codes that are not cached are ignored; items is the hash for the node's kind.
    if (kind == PreparedLibrary::RootItem || !items.contains(code))
        return;
    const QString text = node->text(0);
    // The library gets the text as typed. On success the node shows it trimmed and cut like the
    // stored description; otherwise it goes back to the cached one. setText() runs under filling
    // because it emits itemChanged again.
    const Result result = library->rename(kind, code, text);
    filling = true;
    if (result == PreparedLibrary::Done) {
        items[code].description = describe(text);
        node->setText(0, describe(text));
    } else {
        node->setText(0, items.value(code).description);
    }
    filling = false;
    // ItemGone reverts the text without a message.
    if (result != PreparedLibrary::Done && result != PreparedLibrary::ItemGone)
        report(result, kind);
}

void TFResponses::Private::sortFolder()
{
    if (!saveBody(AskFirst))
        return;
    QTreeWidgetItem *current = q->Tree_Responses->currentItem();
    QTreeWidgetItem *folderNode = folderNodeOf(current);
    if (!folderNode || kindOf(folderNode) != PreparedLibrary::FolderItem)
        return;
    // The selection is remembered by code, because refillComments() deletes and recreates the
    // comment nodes.
    const QString selected = codeOf(current);
    const bool commentSelected = kindOf(current) == PreparedLibrary::CommentItem;
    const Result result = library->sortFolder(codeOf(folderNode));
    if (result != PreparedLibrary::Done)
        report(result, PreparedLibrary::FolderItem);
    // Refilled even after a failure, so the tree shows the library's order.
    refillComments(folderNode);
    select(commentSelected ? commentNode(selected) : folderNode);
    // Run by hand: when the folder was already current, select() changes nothing and no signal
    // comes.
    currentChanged(q->Tree_Responses->currentItem());
}

void TFResponses::Private::pack()
{
    if (!saveBody(AskFirst))
        return;
    if (MessageService::show(
            q, MessageService::Confirmation,
            QStringLiteral("The Pack operation will remove any items marked for deletion from "
                           "the Prepared Responses Database.  Select \"Yes\" if you want to "
                           "continue with this operation."),
            MessageService::Yes | MessageService::Cancel)
        != MessageService::Yes)
        return;
    // The kind and code of the selection are taken now, because buildTree() below deletes every
    // node.
    const QTreeWidgetItem *current = q->Tree_Responses->currentItem();
    const PreparedLibrary::ItemKind kind = kindOf(current);
    const QString code = codeOf(current);
    // Only the buttons enabled now are turned off, and only those are turned back on, so a button
    // that was disabled before stays disabled.
    const QList<QPushButton *> buttons = q->findChildren<QPushButton *>();
    QList<QPushButton *> disabled;
    Result result = PreparedLibrary::Done;
    {
        BusyCursor busy;
        for (QPushButton *button : buttons) {
            if (button->isEnabled()) {
                button->setEnabled(false);
                disabled.append(button);
            }
        }
        result = library->pack();
        for (QPushButton *button : disabled)
            button->setEnabled(true);
    }
    if (result != PreparedLibrary::Done)
        report(result, PreparedLibrary::FolderItem);
    // The tree is built from scratch from the reloaded library; a throw leaves it as far as it
    // got.
    try {
        library->reload();
        buildTree();
    } catch (const std::exception &error) {
        MessageService::error(q, QStringLiteral("The prepared comments could not be read."), error);
    }
    // Goes back to the node selected before the pack, found by code: a comment through its folder,
    // which is loaded first, or the root when nothing matches.
    QTreeWidgetItem *again = rootNode;
    if (kind == PreparedLibrary::FolderItem && folderNodes.contains(code)) {
        again = folderNodes.value(code);
    } else if (kind == PreparedLibrary::CommentItem) {
        if (const std::optional<Item> item = library->comment(code)) {
            ensureLoaded(folderNodes.value(item->parentCode));
            if (QTreeWidgetItem *node = commentNode(code))
                again = node;
        }
    }
    select(again);
    currentChanged(q->Tree_Responses->currentItem());
    if (result == PreparedLibrary::Done)
        MessageService::information(q, QStringLiteral("Pack of Prepared Comments database has completed"));
}

void TFResponses::Private::use()
{
    if (!saveBody(AskFirst))
        return;
    QTreeWidgetItem *node = q->Tree_Responses->currentItem();
    // Use needs setUseEnabled(true) and a selected comment.
    if (!useEnabled || kindOf(node) != PreparedLibrary::CommentItem)
        return;
    // The receiver gets the comment's code, not its text.
    Q_EMIT q->useComment(codeOf(node));
    q->StatusPanels[3]->setText(QStringLiteral("Added: ") + node->text(0));
}

void TFResponses::Private::command(WPToolBar::Command command)
{
    RichTextEdit *body = q->Edit_Body;
    switch (command) {
    case WPToolBar::CheckBoxCommand:
        toggleCheckBox();
        break;
    case WPToolBar::ParagraphMarksCommand:
        // The toolbar action is checkable, and its check state says whether the marks are shown.
        body->setFormattingMarksShown(
            q->ToolBar_Response->commandAction(WPToolBar::ParagraphMarksCommand)->isChecked());
        break;
    case WPToolBar::InsertFieldCommand: {
        QWidget *button = q->ToolBar_Response->widgetForAction(
            q->ToolBar_Response->commandAction(WPToolBar::InsertFieldCommand));
        // The tag menu opens under the button, or at the mouse when the action has no button
        // widget.
        tagMenu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
        break;
    }
    case WPToolBar::PageNumberCommand:
    case WPToolBar::PageCountCommand: {
        // Fields go in only with a comment in the editor and an editable selection.
        if (bodyCode.isEmpty() || !body->canEditSelection())
            break;
        QTextCursor cursor = body->textCursor();
        const bool number = command == WPToolBar::PageNumberCommand;
        // PAGE or NUMPAGES, with "1" as the shown result.
        RichText::insertField(cursor, number ? QStringLiteral("PAGE") : QStringLiteral("NUMPAGES"),
                              QStringLiteral("1"));
        body->setTextCursor(cursor);
        break;
    }
    // Both are hidden in this window, and ignored if they fire.
    case WPToolBar::CompletedCommand:
    case WPToolBar::SpellCheckCommand:
        break;
    }
}

void TFResponses::Private::toggleCheckBox()
{
    RichTextEdit *body = q->Edit_Body;
    if (bodyCode.isEmpty() || !body->isEnabled())
        return;
    // When toggleCheckBox(LookLeft) finds no box to toggle, a new one is inserted.
    if (body->toggleCheckBox(RichTextEdit::LookLeft)) {
        body->setModified(true);
    } else {
        // A size of 0 or less keeps the size of the text at the caret.
        const int size = settings->preferences().commentCheckboxFontSize;
        body->insertCheckBox(size > 0 ? size : 0);
    }
    // The toolbar's check box action is unchecked after each use, so it works as a push button.
    q->ToolBar_Response->commandAction(WPToolBar::CheckBoxCommand)->setChecked(false);
}

void TFResponses::Private::toggleTabMode()
{
    RichTextEdit *body = q->Edit_Body;
    // Switches to the other mode, and panel 2 names the new one: from NextField, the key starts
    // inserting a tab character and the panel reads "Tab=TabChar".
    const bool tabChar = body->tabKeyMode() == RichTextEdit::TabMovesToNextField;
    body->setTabKeyMode(tabChar ? RichTextEdit::TabInsertsTab : RichTextEdit::TabMovesToNextField);
    q->StatusPanels[2]->setText(tabChar ? QStringLiteral("Tab=TabChar") : QStringLiteral("Tab=NextField"));
}

void TFResponses::Private::storePlacement()
{
    // Starts from the stored placement, so a maximized or minimized window keeps the last normal
    // size and position.
    WindowPlacement placement = settings->preparedCommentsWindow({});
    // state is 2 for maximized, 1 for minimized and 0 for normal.
    placement.state = q->isMaximized() ? 2 : q->isMinimized() ? 1 : 0;
    if (placement.state == 0) {
        placement.top = q->y();
        placement.left = q->x();
        placement.width = q->width();
        placement.height = q->height();
        // The tree pane's height, the splitter's first size.
        placement.tocHeight = splitter->sizes().value(0);
    }
    settings->setPreparedCommentsWindow(placement);
}

// --- the window -------------------------------------------------------------

TFResponses::TFResponses(TMData *data, AppSettings *settings, const Folders &folders, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Private>(this, data, settings, folders))
{
    setObjectName(QStringLiteral("FResponses"));
    setWindowTitle(QStringLiteral("Prepared Comments/Templates"));
    d->library = std::make_unique<PreparedLibrary>(*data);

    // Each button has no auto default, so Enter in the tree or editor clicks nothing; its status
    // tip becomes panel 3's text when the mouse enters it, through eventFilter().
    auto button = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setStatusTip(hint);
        b->installEventFilter(this);
        return b;
    };
    Btn_NewRsp = button("Btn_NewRsp", QStringLiteral("&New Comment"),
                        QStringLiteral("Create a new comment in the selected folder"));
    Btn_NewFolder =
        button("Btn_NewFolder", QStringLiteral("New &Folder"), QStringLiteral("Create a new folder"));
    Btn_Delete = button("Btn_Delete", QStringLiteral("&Delete Selection"),
                        QStringLiteral("Delete the selected folder or comment"));
    Btn_PrintCmt = button("Btn_PrintCmt", QStringLiteral("&Print Selection..."),
                          QStringLiteral("Print the selected comments"));
    Btn_Pack = button("Btn_Pack", QStringLiteral("Pac&k"), QStringLiteral("Remove deleted items for good"));
    Btn_Close = button("Btn_Close", QStringLiteral("&Close"), QStringLiteral("Close this window"));
    Btn_Help = button("Btn_Help", QStringLiteral("&Help"), QStringLiteral("Help on prepared comments"));
    Btn_Apply = button("Btn_Apply", QStringLiteral("&Apply"), QStringLiteral("Save the comment body"));
    Btn_Use = button("Btn_Use", QStringLiteral("&Use"),
                     QStringLiteral("Insert the selected comment into the report comment"));
    Btn_PrintCmt->setEnabled(false);
    Btn_Apply->setEnabled(false);

    auto *tree = new ResponseTree(this);
    Tree_Responses = tree;
    tree->setObjectName(QStringLiteral("Tree_Responses"));
    tree->setHeaderHidden(true);
    // Drag and drop of the tree's own nodes; what a drop does is left to ResponseTree and
    // dropOnItem().
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->setDragEnabled(true);
    tree->setAcceptDrops(true);
    tree->setDropIndicatorShown(true);
    tree->setAutoScroll(true);
    tree->setAutoScrollMargin(15);
    // Inline editing starts from the edit key, the Rename menu or a newly made item, not from
    // clicks.
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->installEventFilter(this);

    PMenu_Tree = new QMenu(this);
    PMenu_Tree->setObjectName(QStringLiteral("PMenu_Tree"));
    PMenu_Rename = PMenu_Tree->addAction(QStringLiteral("&Rename Selection"));
    PMenu_Rename->setObjectName(QStringLiteral("PMenu_Rename"));
    PMenu_SortFolder = PMenu_Tree->addAction(QStringLiteral("&Sort Folder"));
    PMenu_SortFolder->setObjectName(QStringLiteral("PMenu_SortFolder"));

    Edit_Body = new RichTextEdit(this);
    Edit_Body->setObjectName(QStringLiteral("Edit_Body"));
    // The editor works on d->document, the document showBody() fills.
    Edit_Body->setRichDocument(&d->document);
    Edit_Body->setContextMenuPolicy(Qt::CustomContextMenu);
    Edit_Body->installEventFilter(this);
    const PreferenceSettings &preferences = settings->preferences();
    // Colours stored in Windows form are converted for the editor.
    Edit_Body->setProtectedTextColor(
        PreferenceSettings::colorFromWindows(preferences.lockedTextDisplayColor));
    Edit_Body->setLinkedTextColor(PreferenceSettings::colorFromWindows(preferences.linkedLineColor));
    Edit_Body->setFormattingMarksShown(settings->notes().showParagraphAttributes);

    ToolBar_Response = new WPToolBar(this);
    ToolBar_Response->setObjectName(QStringLiteral("ToolBar_Response"));
    // The commands that command() handles in this window; completion and spelling stay hidden.
    for (WPToolBar::Command c :
         {WPToolBar::ParagraphMarksCommand, WPToolBar::CheckBoxCommand, WPToolBar::InsertFieldCommand,
          WPToolBar::PageNumberCommand, WPToolBar::PageCountCommand})
        ToolBar_Response->setCommandVisible(c, true);
    ToolBar_Response->setCommandVisible(WPToolBar::CompletedCommand, false);
    // Spelling has no checker in this window yet.
    ToolBar_Response->setCommandVisible(WPToolBar::SpellCheckCommand, false);
    // The marks button starts checked when the editor shows the marks.
    ToolBar_Response->commandAction(WPToolBar::ParagraphMarksCommand)
        ->setChecked(Edit_Body->formattingMarksShown());
    // The prepared comments menu, with the address lines listed directly under Client and
    // Property.
    d->tagMenu = new TagMenu(MergeTags::preparedCommentsMenu(), this);

    PMenu_TextEdit = new QMenu(this);
    PMenu_TextEdit->setObjectName(QStringLiteral("PMenu_TextEdit"));
    auto textAction = [this](const char *name, const QString &caption, const QKeySequence &keys,
                             const std::function<void()> &run) {
        // Each action goes into the editor's context menu with its shortcut shown.
        QAction *a = PMenu_TextEdit->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutVisibleInContextMenu(true);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    RichTextEdit *body = Edit_Body;
    textAction("PMenu_Undo", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
               [body] { body->undo(); });
    PMenu_TextEdit->addSeparator();
    textAction("PMenu_Cut", QStringLiteral("Cu&t"), {}, [body] { body->cut(); });
    textAction("PMenu_Copy", QStringLiteral("&Copy"), {}, [body] { body->copy(); });
    textAction("PMenu_Paste", QStringLiteral("&Paste"), {}, [body] { body->paste(); });
    textAction("PMenu_Delete", QStringLiteral("&Delete"), {}, [body] {
        // Removes the selection only when canEditSelection() allows it.
        if (body->canEditSelection())
            body->textCursor().removeSelectedText();
    });
    PMenu_TextEdit->addSeparator();
    textAction("PMenu_SelectAll", QStringLiteral("Select &All"), {}, [body] { body->selectAll(); });
    QMenu *align = PMenu_TextEdit->addMenu(QStringLiteral("Table Cell Align"));
    for (const auto &[caption, alignment] : {std::pair {QStringLiteral("&Top"), Qt::AlignTop},
                                             std::pair {QStringLiteral("&Center"), Qt::AlignVCenter},
                                             std::pair {QStringLiteral("&Bottom"), Qt::AlignBottom}}) {
        // Copied into a plain local so the lambda can capture it; structured bindings can't be
        // captured before C++20.
        const Qt::Alignment a = alignment;
        connect(align->addAction(caption), &QAction::triggered, this,
                [body, a] { body->setCellVerticalAlignment(a); });
    }
    PMenu_TextEdit->addSeparator();
    textAction("PMenu_LockText", QStringLiteral("&Lock Selected Text"), QKeySequence(Qt::CTRL | Qt::Key_L),
               [body] {
                   body->setSelectionProtected(true);
                   body->setModified(true);
               });
    textAction("PMenu_UnlockText", QStringLiteral("U&nlock Selected Text"),
               QKeySequence(Qt::CTRL | Qt::Key_U), [body] {
                   body->setSelectionProtected(false);
                   body->setModified(true);
               });
    // The shortcuts work while the body has the focus.
    for (QAction *a : PMenu_TextEdit->actions()) {
        // A WidgetShortcut action fires only for a widget it has been added to, hence addAction()
        // on Edit_Body.
        a->setShortcutContext(Qt::WidgetShortcut);
        Edit_Body->addAction(a);
    }

    Panel_System = new QLabel(this);
    Panel_System->setObjectName(QStringLiteral("Panel_System"));
    Panel_Section = new QLabel(this);
    Panel_Section->setObjectName(QStringLiteral("Panel_Section"));

    // Layout: the tree pane above the body pane, the buttons at the right,
    // the status bar below.
    auto *treePane = new QWidget(this);
    auto *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    auto *panels = new QHBoxLayout;
    panels->addWidget(new QLabel(QStringLiteral("Table of Contents:"), treePane));
    panels->addStretch();
    panels->addWidget(Panel_System);
    panels->addWidget(Panel_Section);
    treeLayout->addLayout(panels);
    treeLayout->addWidget(Tree_Responses);
    auto *bodyPane = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(bodyPane);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(ToolBar_Response);
    bodyLayout->addWidget(Edit_Body);
    d->splitter = new QSplitter(Qt::Vertical, this);
    d->splitter->addWidget(treePane);
    d->splitter->addWidget(bodyPane);
    // Neither pane can be dragged down to nothing.
    d->splitter->setChildrenCollapsible(false);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {Btn_Use, Btn_Apply, Btn_NewRsp, Btn_NewFolder, Btn_Delete, Btn_PrintCmt, Btn_Pack})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(Btn_Help);
    buttons->addWidget(Btn_Close);
    auto *top = new QHBoxLayout;
    top->addWidget(d->splitter, 1);
    top->addLayout(buttons);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // Panel 0 shows the zoom, 1 insert or overwrite, 2 the Tab key mode, and 3 hints and the last
    // comment used; only the last stretches.
    const QStringList texts = {QStringLiteral("100%"), QStringLiteral("INS"), QStringLiteral("Tab=NextField"),
                               QString()};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(texts[i], status);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        status->addPermanentWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(status);

    connect(Tree_Responses, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { d->currentChanged(current); });
    // Opening a folder by hand loads its comments and those of its subfolders.
    connect(Tree_Responses, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *node) { d->ensureLoaded(node); });
    connect(Tree_Responses, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node) { d->renamed(node); });
    // A right click first selects the node under it, which saves or drops the body like any change
    // of selection, and then opens the menu.
    connect(Tree_Responses, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QTreeWidgetItem *node = Tree_Responses->itemAt(at))
            Tree_Responses->setCurrentItem(node);
        PMenu_Tree->popup(Tree_Responses->viewport()->mapToGlobal(at));
    });
    connect(PMenu_Rename, &QAction::triggered, this, [this] {
        QTreeWidgetItem *node = Tree_Responses->currentItem();
        // Read-only items carry no editable flag and can't be renamed.
        if (node && (node->flags() & Qt::ItemIsEditable))
            Tree_Responses->editItem(node);
    });
    connect(PMenu_SortFolder, &QAction::triggered, this, [this] { d->sortFolder(); });
    connect(Edit_Body, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PMenu_TextEdit->popup(Edit_Body->viewport()->mapToGlobal(at)); });
    connect(Edit_Body, &RichTextEdit::modifiedChanged, this,
            [this](bool modified) { d->bodyModifiedChanged(modified); });
    // A box clicked in the editor changes the body.
    connect(Edit_Body, &RichTextEdit::checkBoxToggled, this, [this] { Edit_Body->setModified(true); });
    connect(Edit_Body, &RichTextEdit::zoomChanged, this,
            [this](int percent) { StatusPanels[0]->setText(QString::number(percent) + QLatin1Char('%')); });
    connect(ToolBar_Response, &WPToolBar::commandTriggered, this,
            [this](WPToolBar::Command c) { d->command(c); });
    // Toolbar changes count as edits only with a comment in the editor.
    connect(ToolBar_Response, &WPToolBar::documentChanged, this, [this] {
        if (!d->bodyCode.isEmpty())
            Edit_Body->setModified(true);
    });
    connect(d->tagMenu, &TagMenu::tagChosen, this, [this](const QString &tag) {
        if (d->bodyCode.isEmpty() || !Edit_Body->canEditSelection())
            return;
        QTextCursor cursor = Edit_Body->textCursor();
        // The tag goes in as "<tag>", in the format that insertionFormat() makes from the caret's
        // format.
        cursor.insertText(MergeTags::tagText(tag), RichText::insertionFormat(cursor.charFormat()));
        Edit_Body->setTextCursor(cursor);
    });
    connect(Btn_NewRsp, &QPushButton::clicked, this, [this] { d->newComment(); });
    connect(Btn_NewFolder, &QPushButton::clicked, this, [this] { d->newFolder(); });
    connect(Btn_Delete, &QPushButton::clicked, this, [this] { d->deleteSelection(); });
    connect(Btn_Pack, &QPushButton::clicked, this, [this] { d->pack(); });
    connect(Btn_Use, &QPushButton::clicked, this, [this] { d->use(); });
    // Apply stores the body at once, without asking.
    connect(Btn_Apply, &QPushButton::clicked, this, [this] { d->saveBody(Private::SaveWithoutAsking); });
    // Close rejects, and done() below saves first and may keep the window open.
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, [this] {
        // Help asks about unsaved edits before opening the guide.
        if (d->saveBody(Private::AskFirst))
            UserGuide::openTopic(this, QStringLiteral("PreparedComments"));
    });

    // The place the window had, kept on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    WindowPlacement defaults;
    defaults.width = DefaultWidth;
    defaults.height = DefaultHeight;
    // The defaults centre the window: on a 1920 by 1040 screen at 0,0, left is (1920 - 609) / 2 =
    // 655 and top is (1040 - 468) / 2 = 286.
    defaults.left = screen.x() + (screen.width() - DefaultWidth) / 2;
    defaults.top = screen.y() + (screen.height() - DefaultHeight) / 2;
    defaults.tocHeight = MinimumTocHeight;
    WindowPlacement placement = settings->preparedCommentsWindow(defaults);
    // A window stored off the right or bottom is pulled back: a left of 1915 on a 1920-wide screen
    // becomes 1900.
    if (placement.left > screen.width() - 10)
        placement.left = screen.width() - 20;
    if (placement.top > screen.height() - 10)
        placement.top = screen.height() - 20;
    // The tree pane gets at least 127 and must leave 10 of the window's height: 460 in a 468-high
    // window becomes 448.
    placement.tocHeight = std::max(placement.tocHeight, MinimumTocHeight);
    if (placement.tocHeight > placement.height - 10)
        placement.tocHeight = placement.height - 20;
    resize(placement.width, placement.height);
    move(placement.left, placement.top);
    // The body pane gets the rest, at least 1.
    d->splitter->setSizes({placement.tocHeight, std::max(placement.height - placement.tocHeight, 1)});
    if (placement.state == 2)
        setWindowState(Qt::WindowMaximized);

    // A failed read leaves no tree; rootNode may then be null, which select() ignores, and
    // currentChanged(null) empties the editor.
    try {
        d->library->reload();
        d->buildTree();
    } catch (const std::exception &error) {
        MessageService::error(this, QStringLiteral("The prepared comments could not be read."), error);
    }
    d->select(d->rootNode);
    d->currentChanged(Tree_Responses->currentItem());
}

TFResponses::~TFResponses() = default;

void TFResponses::setStartFolder(const QString &folderCode)
{
    d->startFolder = folderCode;
    // An unknown code falls back to the root.
    QTreeWidgetItem *node = d->folderNodes.value(folderCode, d->rootNode);
    // Each ancestor is loaded before select() expands it.
    for (QTreeWidgetItem *parent = node ? node->parent() : nullptr; parent; parent = parent->parent())
        d->ensureLoaded(parent);
    d->select(node);
}

void TFResponses::setPageCaptions(const QString &system, const QString &section)
{
    Panel_System->setText(system);
    Panel_Section->setText(section);
}

void TFResponses::setUseEnabled(bool enabled)
{
    d->useEnabled = enabled;
    d->updateControls();
}

void TFResponses::setPendingComment(const QString &description, const QByteArray &rtf)
{
    // Used on the first show, or else by the next New Comment.
    d->pending = true;
    d->pendingDescription = description;
    d->pendingRtf = rtf;
}

PreparedLibrary *TFResponses::library() const
{
    return d->library.get();
}

QString TFResponses::currentCommentCode() const
{
    return d->bodyCode;
}

QMimeData *TFResponses::dragData(const QTreeWidgetItem *item)
{
    auto *mime = new QMimeData;
    // The data is the kind number, a blank and the code, in UTF-8; dropOnItem() splits it at the
    // first blank.
    mime->setData(DragMimeType, (QString::number(kindOf(item)) + QLatin1Char(' ') + codeOf(item)).toUtf8());
    return mime;
}

bool TFResponses::dropOnItem(const QMimeData *mime, QTreeWidgetItem *target)
{
    if (!mime || !target || !mime->hasFormat(DragMimeType))
        return false;
    const QString text = QString::fromUtf8(mime->data(DragMimeType));
    // Taking section 1 onward keeps a code that holds blanks whole.
    const PreparedLibrary::ItemKind kind =
        PreparedLibrary::ItemKind(text.section(QLatin1Char(' '), 0, 0).toInt());
    const QString code = text.section(QLatin1Char(' '), 1);
    const PreparedLibrary::ItemKind targetKind = kindOf(target);
    const QString targetCode = codeOf(target);

    if (kind == PreparedLibrary::CommentItem) {
        // Only a cached, writable comment moves.
        if (!d->commentItems.contains(code) || d->commentItems.value(code).readOnly)
            return false;
        const Item item = d->commentItems.value(code);
        QString folderCode, before;
        // Dropped onto a folder, the comment goes into it if the folder takes adds. Dropped onto a
        // comment, it goes into that comment's folder, before it; onto itself is refused. The root
        // takes nothing.
        if (targetKind == PreparedLibrary::FolderItem) {
            if (!d->folderItems.value(targetCode).allowAdds)
                return false;
            folderCode = targetCode;
        } else if (targetKind == PreparedLibrary::CommentItem) {
            if (targetCode == code)
                return false;
            folderCode = codeOf(target->parent());
            before = targetCode;
        } else {
            return false;
        }
        // The question comes only when the folder changes; reordering within a folder moves
        // without asking.
        if (folderCode != item.parentCode
            && MessageService::show(
                   this, MessageService::Confirmation,
                   QStringLiteral("Are you sure you want to move the comment/template from folder \"")
                       + d->folderItems.value(item.parentCode).description + QStringLiteral("\" to folder \"")
                       + d->folderItems.value(folderCode).description + QStringLiteral("\"?"),
                   MessageService::Yes | MessageService::No)
                != MessageService::Yes)
            return false;
        const Result result = d->library->moveComment(code, folderCode, before);
        d->filling = true;
        // Both folders are refilled, success or not, so the tree shows what the library holds;
        // when the folder stays the same, it is refilled twice.
        for (const QString &folder : {item.parentCode, folderCode}) {
            if (QTreeWidgetItem *node = d->folderNodes.value(folder))
                d->refillComments(node);
        }
        d->filling = false;
        if (result != PreparedLibrary::Done)
            d->report(result, PreparedLibrary::CommentItem);
        // The moved comment is found again by its code; otherwise its target folder is selected.
        QTreeWidgetItem *node = d->commentNode(code);
        d->select(node ? node : d->folderNodes.value(folderCode));
        d->currentChanged(Tree_Responses->currentItem());
        // true only when the library moved it.
        return result == PreparedLibrary::Done;
    }

    // A folder moves only onto another folder, never onto the root or a comment.
    if (kind != PreparedLibrary::FolderItem || targetKind != PreparedLibrary::FolderItem || targetCode == code
        || !d->folderNodes.contains(code))
        return false;
    QTreeWidgetItem *node = d->folderNodes.value(code);
    // A folder that is already a child of the target has nothing to do.
    if (node->parent() == target)
        return false;
    // The target's ancestors are walked up to the root: dropping A onto its own A/B/C meets A on
    // the way and is refused.
    for (const QTreeWidgetItem *up = target; up; up = up->parent()) {
        if (up == node) {
            MessageService::information(this,
                                        PreparedLibrary::message(PreparedLibrary::MoveIntoItselfRefused));
            return false;
        }
    }
    if (MessageService::show(this, MessageService::Confirmation,
                             QStringLiteral("Are you sure you want to move the folder \"")
                                 + d->folderItems.value(code).description
                                 + QStringLiteral("\" into the folder \"")
                                 + d->folderItems.value(targetCode).description + QStringLiteral("\"?"),
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return false;
    const Result result = d->library->moveFolder(code, targetCode);
    if (result != PreparedLibrary::Done) {
        d->report(result, PreparedLibrary::FolderItem);
        return false;
    }
    d->filling = true;
    // The node moves with its whole subtree instead of being rebuilt, and goes after the target's
    // subfolders, before its comments.
    node->parent()->removeChild(node);
    int at = 0;
    while (at < target->childCount() && kindOf(target->child(at)) == PreparedLibrary::FolderItem)
        ++at;
    target->insertChild(at, node);
    // The cached Item is read again, for the folder's new parent.
    if (const std::optional<Item> item = d->library->folder(code))
        d->folderItems.insert(code, *item);
    d->filling = false;
    d->ensureLoaded(target);
    d->select(node);
    d->currentChanged(node);
    return true;
}

void TFResponses::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (d->opened)
        return;
    d->opened = true;
    // Opens the folder selected by setStartFolder() or the constructor.
    if (QTreeWidgetItem *node = Tree_Responses->currentItem()) {
        d->ensureLoaded(node);
        node->setExpanded(true);
    }
    // A pending comment is created at once when the current node is a folder; otherwise it waits
    // for the next New Comment.
    if (d->pending)
        d->newComment();
}

void TFResponses::done(int result)
{
    // Each way the dialog closes comes through done(); a body the library could not store keeps
    // the window open.
    if (!d->saveBody(Private::AskFirst))
        return;
    // The placement is stored only when the window really closes.
    d->storePlacement();
    QDialog::done(result);
}

bool TFResponses::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit_Body && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only keys without modifiers are handled: F8 and F12 are acted on and not passed on, and
        // F5 and F9 are swallowed.
        if (key->modifiers() == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_F8:
                d->toggleCheckBox();
                return true;
            case Qt::Key_F12:
                d->toggleTabMode();
                return true;
            case Qt::Key_F5: // spelling: no checker in this window yet
            case Qt::Key_F9: // pictures: not offered here yet
                return true;
            default:
                break;
            }
        }
    } else if (watched == Edit_Body && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Read on release, after the editor has handled the press and switched modes, so the panel
        // shows the mode now in force.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier)
            StatusPanels[1]->setText(Edit_Body->overwriteMode() ? QStringLiteral("OVR")
                                                                : QStringLiteral("INS"));
    } else if (event->type() == QEvent::Enter) {
        // Buttons show their status tip in panel 3 when the mouse enters them.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && !widget->statusTip().isEmpty())
            StatusPanels[3]->setText(widget->statusTip());
    }
    return QDialog::eventFilter(watched, event);
}
