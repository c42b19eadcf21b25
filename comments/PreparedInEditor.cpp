/*
 * Fills two menus from the prepared comment library with the current page folder's subfolders and
 * comments, and inserts a chosen comment into the current editor. rebuildMenus empties both menus
 * and refills the shared submenu through fillFolder. fillFolder lists one level and reads each
 * subfolder only when it is first opened. The popup gets the very same action objects as the
 * submenu. A chosen entry goes through chooseComment, either as plain text into a form field or as
 * a rich fragment through insertComment. autoPaste takes a key from the word or selection at the
 * caret, searches the page folder and its descendants, and inserts only a unique match. Library
 * reads that throw CorvaneError are caught here and either reported to the user or ignored.
 */
#include "PreparedInEditor.h"

#include "AutoFill.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PreparedLibrary.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

// Text of the one popup entry added when the page folder yields nothing; it carries -1 as data,
// while real entries carry their item code.
const QString Placeholder = QStringLiteral("(No related prepared comments available)");

// Shown by autoPaste when the key taken from the caret's word or the selection is blank.
const QString PartialWordMessage = QStringLiteral(
    "Autofill requires at least a partial word in order to perform Prepared Comment database lookup.  "
    "Please be sure the text cursor is positioned next to a character other than a space or punctuation "
    "mark.");

// Menus take "&" for a mnemonic; a description's own is doubled.
QString menuText(const QString &description)
{
    // Example: "Roof & Gutters" becomes "Roof && Gutters", which the menu shows as a literal
    // ampersand with no mnemonic.
    return QString(description).replace(u'&', QLatin1String("&&"));
}

} // namespace

// Parented to the window, so it goes when the window goes; the related submenu is made once here
// and kept, and later rebuilds replace only its actions.
PreparedInEditor::PreparedInEditor(PreparedLibrary *library, const std::function<QString()> &pageFolder,
                                   QWidget *window)
    : QObject(window)
    , m_library(library)
    , m_pageFolder(pageFolder)
    , m_window(window)
{
    m_related = new QMenu(window);
    m_related->setObjectName(QStringLiteral("Menu_UseRelatedCommentItems"));
}

PreparedInEditor::~PreparedInEditor() = default;

QString PreparedInEditor::emptyCommentMessage()
{
    return QStringLiteral(
        "The Prepared Comment selected to be inserted is empty.  This might happen if only the description "
        "for "
        "the Prepared Comment was entered, and nothing had been entered for the comment body.");
}

void PreparedInEditor::tell(const QString &text) const
{
    MessageService::information(m_window, text);
}

// useRelated is dereferenced at once, so it must not be null; popup may be. The rebuild fills both
// menus immediately instead of waiting for the next trigger.
void PreparedInEditor::setMenus(QAction *useRelated, QMenu *popup)
{
    m_useRelated = useRelated;
    m_popup = popup;
    m_useRelated->setMenu(m_related);
    rebuildMenus();
}

/*
    The page folder's subfolders and comments go into both menus; each
    subfolder item is filled with its own subfolders and comments, and the
    deeper levels when the user opens it.
*/
void PreparedInEditor::rebuildMenus()
{
    // Only the actions the previous rebuild appended are taken out of the popup; the popup's own
    // items stay where they are.
    for (QAction *item : std::as_const(m_popupItems)) {
        if (m_popup)
            m_popup->removeAction(item);
    }
    m_popupItems.clear();
    // A subfolder's action belongs to its QMenu, so the submenu is deleted, not the action.
    // deleteLater defers deletion until control returns to the event loop, which matters when a
    // rebuild runs from inside one of these menus.
    for (QAction *item : m_related->actions()) {
        m_related->removeAction(item);
        if (QMenu *sub = item->menu())
            sub->deleteLater();
        else
            item->deleteLater();
    }
    // A missing callback or an empty folder code leaves both menus without library entries.
    const QString folder = m_pageFolder ? m_pageFolder() : QString();
    if (!folder.isEmpty()) {
        try {
            fillFolder(m_related, folder);
        } catch (const CorvaneError &) {
            // A library that cannot be read offers nothing; the library
            // window says why when it is opened.
        }
    }
    // Counted before the placeholder exists; the placeholder goes only into the popup, so Use
    // Related stays disabled on an empty folder.
    const bool any = !m_related->actions().isEmpty();
    if (m_popup) {
        // The same QAction objects sit in both menus, so choosing an entry from either one runs
        // the same chooseComment connection.
        m_popupItems = m_related->actions();
        if (!any) {
            auto *placeholder = new QAction(Placeholder, m_related);
            // No triggered connection is made for the placeholder, so choosing it does nothing.
            placeholder->setData(-1);
            m_popupItems.append(placeholder);
        }
        m_popup->addActions(m_popupItems);
    }
    if (m_useRelated)
        m_useRelated->setEnabled(any);
}

// Adds one level: subfolders first, as submenus, then comments, as actions. Codes are stored as
// ints in the item data, and QString::toInt gives 0 for a non-numeric code.
void PreparedInEditor::fillFolder(QMenu *menu, const QString &folderCode)
{
    const QIcon folderIcon = m_window->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon commentIcon = m_window->style()->standardIcon(QStyle::SP_FileIcon);
    QList<QPair<QMenu *, QString>> subfolders;
    for (const PreparedLibrary::Item &item : m_library->subfolders(folderCode)) {
        QMenu *sub = menu->addMenu(folderIcon, menuText(item.description));
        sub->menuAction()->setData(item.code.toInt());
        subfolders.append({sub, item.code});
    }
    for (const PreparedLibrary::Item &item : m_library->comments(folderCode)) {
        QAction *entry = menu->addAction(commentIcon, menuText(item.description));
        entry->setData(item.code.toInt());
        // The code is captured by value, so the lambda keeps its own copy after the library's item
        // list is gone.
        connect(entry, &QAction::triggered, this, [this, code = item.code] { chooseComment(code); });
    }
    // A folder's items are read when it is first opened.
    for (const auto &[sub, code] : std::as_const(subfolders)) {
        // Deeper levels are read from the library only when the user opens a submenu. The "filled"
        // flag stops a folder that turned out empty from being read again on every opening.
        connect(sub, &QMenu::aboutToShow, this, [this, sub, code] {
            if (!sub->actions().isEmpty() || sub->property("filled").toBool())
                return;
            // Set before the read, so a folder whose read throws is not retried on later openings
            // either.
            sub->setProperty("filled", true);
            try {
                fillFolder(sub, code);
            } catch (const CorvaneError &e) {
                MessageService::error(m_window, QStringLiteral("The prepared comments could not be read."),
                                      e);
            }
        });
    }
}

void PreparedInEditor::chooseComment(const QString &code)
{
    // m_editor is a QPointer, so an editor destroyed since setCurrentEditor reads as null here and
    // the choice is dropped.
    if (!m_editor)
        return;
    if (m_wdiForm)
        insertIntoFormField(m_editor, code);
    else
        insertComment(m_editor, code, InsertAtCaret);
}

// The form's text fields hold one line of plain text: paragraphs are
// joined by blanks, as a paste into a field does.
void PreparedInEditor::insertIntoFormField(RichTextEdit *editor, const QString &code)
{
    // Nothing is inserted unless the caret is in a named field, and never into a check box field.
    if (editor->currentFieldName().isEmpty() || editor->isInCheckBoxField())
        return;
    const std::optional<QByteArray> body = readBody(code);
    if (!body)
        return;
    RichDocument comment;
    try {
        comment.loadRtf(*body);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The prepared comment could not be read."), e);
        return;
    }
    // Trimming comes first, so leading and trailing breaks vanish instead of becoming blanks.
    // Example: "First line\nSecond" becomes "First line Second"; U+2028 line separators are joined
    // the same way.
    QString text = comment.plainText().trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    if (text.isEmpty()) {
        tell(emptyCommentMessage());
        return;
    }
    QTextCursor cursor = editor->textCursor();
    // The selection is dropped, so the text never replaces selected field content, and the lock
    // check covers only the caret position.
    cursor.clearSelection();
    if (editor->isReadOnly() || !editor->isEditAllowed(cursor.position(), cursor.position())) {
        Q_EMIT editor->editRefused();
        return;
    }
    // The inserted text takes the format RichText::insertionFormat derives from the format at the
    // caret.
    cursor.insertText(text, RichText::insertionFormat(cursor.charFormat()));
    editor->setTextCursor(cursor);
}

// A read failure is reported here and turned into nullopt, so callers only need to stop.
std::optional<QByteArray> PreparedInEditor::readBody(const QString &code)
{
    try {
        return m_library->body(code);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The prepared comment could not be read."), e);
        return std::nullopt;
    }
}

// All three modes share the same checks and insertion; they differ only in the range that is
// replaced.
bool PreparedInEditor::insertComment(RichTextEdit *editor, const QString &code, Mode mode)
{
    if (!editor)
        return false;
    const std::optional<QByteArray> body = readBody(code);
    if (!body)
        return false;
    RichDocument comment;
    try {
        comment.loadRtf(*body);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The prepared comment could not be read."), e);
        return false;
    }
    // Only the Body part is tested, so a comment with only a description counts as empty.
    if (comment.isPartEmpty(RichDocument::Body)) {
        tell(emptyCommentMessage());
        return false;
    }
    // The copier runs on the loaded document before its body is taken, so the inserted fragment
    // carries whatever the copier changed.
    if (m_copyPictures)
        m_copyPictures(&comment);
    QTextCursor cursor = editor->textCursor();
    // Example: word.start 5 and length 4 in a block starting at position 100 select 105 to 109, so
    // the character at 109 is kept.
    if (mode == ReplaceWord) {
        // Exactly the word: the character after it stays.
        const QTextBlock block = cursor.block();
        const AutoFill::Span word = AutoFill::wordAt(block.text(), cursor.positionInBlock());
        cursor.setPosition(block.position() + word.start);
        cursor.setPosition(block.position() + word.start + word.length, QTextCursor::KeepAnchor);
    } else if (mode == InsertAtCaret) {
        cursor.clearSelection();
    }
    // With no selection the range is empty at the caret, so only that position's lock is checked.
    // A refusal signals editRefused and inserts nothing.
    if (editor->isReadOnly() || !editor->isEditAllowed(cursor.selectionStart(), cursor.selectionEnd())) {
        Q_EMIT editor->editRefused();
        return false;
    }
    // Removing the old text and inserting the fragment form one undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertFragment(QTextDocumentFragment(comment.body()));
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
    // What is typed next continues in the text before the caret.
    editor->setCurrentCharFormat(RichText::insertionFormat(cursor.charFormat()));
    return true;
}

void PreparedInEditor::autoPaste()
{
    RichTextEdit *editor = m_editor;
    if (!editor)
        return;
    const QTextCursor cursor = editor->textCursor();
    QString key;
    Mode mode = ReplaceWord;
    // A selection gives its key through AutoFill::selectionKey and is replaced whole. Otherwise
    // the word around the caret, uppercased, is the key, and only that word is replaced.
    if (cursor.hasSelection()) {
        key = AutoFill::selectionKey(cursor.selectedText());
        mode = ReplaceSelection;
    } else {
        const QString text = cursor.block().text();
        const AutoFill::Span word = AutoFill::wordAt(text, cursor.positionInBlock());
        key = text.mid(word.start, word.length).toUpper();
    }
    if (key.trimmed().isEmpty()) {
        tell(PartialWordMessage);
        return;
    }
    try {
        const QString folder = m_pageFolder ? m_pageFolder() : QString();
        // Folders are tried in the order descendantFolders returns them, and the first folder with
        // any match decides. One match is inserted and more than one is reported as ambiguous;
        // either way, later folders are never searched.
        const QStringList folders = folder.isEmpty() ? QStringList() : m_library->descendantFolders(folder);
        for (const QString &code : folders) {
            const QList<PreparedLibrary::Match> matches = m_library->commentsWithPrefix(code, key);
            if (matches.size() == 1) {
                insertComment(editor, matches.constFirst().code, mode);
                return;
            }
            if (matches.size() > 1) {
                tell(QStringLiteral("Autofill has determined that \"") + key
                     + QStringLiteral(
                         "\" is not unique within the Prepared Comment database for this section.  "
                         "Please be more specific or check your entry."));
                return;
            }
        }
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The prepared comments could not be read."), e);
        return;
    }
    // Reached when no folder matched, including when there is no page folder at all.
    tell(QStringLiteral("Autofill cannot find a match for \"") + key
         + QStringLiteral(
             "\" within the Prepared Comment database for this section.  Please check your entry."));
}
