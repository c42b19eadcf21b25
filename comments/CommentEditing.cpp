/*
 * Connects a set of registered RichTextEdit editors, each with a Kind, to the main menu actions, a
 * comment popup menu, a WPToolBar and a tag menu. bindActions must run first, because act() looks
 * up every named action through the function it stores. addEditor makes this object the event
 * filter of each editor and its viewport, so focus, key and mouse events reach eventFilter, which
 * calls editorEntered and editorLeft and toggles check boxes. m_current is the last non-notes
 * editor that took focus, and most commands act on it. Edits are reported to the host, except
 * while it is loading a page.
 */
#include "CommentEditing.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "EditorDialogs.h"
#include "MessageService.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"
#include "TagMenu.h"
#include "WPToolBar.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

namespace {

// Filter for the RTF file dialogs, with two entries separated by ";;": RTF files, then all files.
const QString RtfFilter = QStringLiteral("RTF Files (*.rtf);;All Files (*)");

// Any auto-zoom value other than the two fit options, including an unknown one, gives fixed zoom
// at the stored zoom level.
RichTextEdit::ZoomMode zoomModeOf(int autoZoom)
{
    switch (autoZoom) {
    case PreferenceSettings::FitPageWidth:
        return RichTextEdit::PageWidthZoom;
    case PreferenceSettings::FitFullPage:
        return RichTextEdit::FullPageZoom;
    default:
        return RichTextEdit::FixedZoom;
    }
}

// The plain edit field that has the focus, if any: a line edit, the text
// of an editable combo box or of a spin box.
QLineEdit *focusedLineEdit()
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        return spin->findChild<QLineEdit *>();
    return nullptr;
}

} // namespace

// The window is the Qt parent of this object, the popup and the tag menu, so all three are deleted
// with it. m_rtfFolder starts at the user's documents folder and later follows the folder of the
// last RTF file chosen.
CommentEditing::CommentEditing(Host *host, AppSettings *settings, QWidget *window)
    : QObject(window)
    , m_host(host)
    , m_settings(settings)
    , m_window(window)
    , m_rtfFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
    m_popup = new QMenu(window);
    m_popup->setObjectName(QStringLiteral("PMenu_Comment"));
    m_tagMenu = new TagMenu(MergeTags::mainWindowMenu(), window);
    connect(m_tagMenu, &TagMenu::tagChosen, this, &CommentEditing::insertTag);
}

// Nothing to release here: the menus are owned by the window through Qt parenting.
CommentEditing::~CommentEditing() = default;

// Removes both event filters from each editor and every connection from an editor to this object,
// then forgets the editors, the current editor and the action lookup. With m_action empty,
// updateEditMenu returns at once. act() must not be called afterwards, because it would invoke an
// empty std::function. The toolbar's connections are cut, but m_bar itself is kept.
void CommentEditing::setClosing()
{
    for (const auto &entry : std::as_const(m_editors)) {
        entry.first->removeEventFilter(this);
        entry.first->viewport()->removeEventFilter(this);
        disconnect(entry.first, nullptr, this, nullptr);
    }
    m_editors.clear();
    m_current = nullptr;
    m_action = nullptr;
    if (m_bar)
        disconnect(m_bar, nullptr, this, nullptr);
}

// Resolves a menu action by its object name through the lookup stored by bindActions.
QAction *CommentEditing::act(const char *name) const
{
    return m_action(QLatin1String(name));
}

// Stores the action lookup and wires each named menu action to this object. It also builds the
// comment popup from shared menu actions plus its own actions, then sets the initial check state
// of the paragraph-marks action.
void CommentEditing::bindActions(const std::function<QAction *(const QString &)> &action)
{
    m_action = action;
    // After an undo in the current comment, the report is marked changed and the host stores the
    // current page.
    connect(act("Menu_Undo"), &QAction::triggered, this, [this] {
        if (!m_current)
            return;
        m_current->undo();
        m_host->markReportChanged();
        m_host->storeCurrentPage();
    });
    // The five clipboard commands share clipboardCommand. Each lambda captures a pointer to a
    // string literal, which stays valid for the whole run.
    for (const char *name : {"Menu_Cut", "Menu_Copy", "Menu_Paste", "Menu_Delete", "Menu_SelectAll"})
        connect(act(name), &QAction::triggered, this,
                [this, name] { clipboardCommand(QLatin1String(name)); });

    // The three cell-alignment actions are listed once. The list is used here for the connections
    // and again below to fill the popup's submenu, so both places use the same actions.
    const struct
    {
        const char *name;
        Qt::Alignment alignment;
    } aligns[] = {{"Menu_TableCellAlignTop", Qt::AlignTop},
                  {"Menu_TableCellAlignCenter", Qt::AlignVCenter},
                  {"Menu_TableCellAlignBottom", Qt::AlignBottom}};
    for (const auto &align : aligns) {
        connect(act(align.name), &QAction::triggered, this, [this, alignment = align.alignment] {
            // The report is marked changed only when setCellVerticalAlignment returns true.
            if (m_current && m_current->setCellVerticalAlignment(alignment))
                m_host->markReportChanged();
        });
    }
    // lock=true wires Menu_LockText to setSelectionProtected(true), and lock=false wires
    // Menu_UnlockText to setSelectionProtected(false). Both are skipped for a read-only editor.
    for (bool lock : {true, false}) {
        connect(act(lock ? "Menu_LockText" : "Menu_UnlockText"), &QAction::triggered, this, [this, lock] {
            if (!m_current || m_current->isReadOnly())
                return;
            m_current->setSelectionProtected(lock);
            m_host->markReportChanged();
        });
    }
    // The colour commands are always enabled. chooseColour(true) edits the locked-text colour and
    // chooseColour(false) edits the linked-line colour.
    act("Menu_LockedTextColor")->setEnabled(true);
    connect(act("Menu_LockedTextColor"), &QAction::triggered, this, [this] { chooseColour(true); });
    act("LinkedToSummaryLineColor1")->setEnabled(true);
    connect(act("LinkedToSummaryLineColor1"), &QAction::triggered, this, [this] { chooseColour(false); });
    connect(act("Menu_CopyToSummary"), &QAction::triggered, this, &CommentEditing::copyToSummary);
    connect(act("Menu_LoadFromRTFFile"), &QAction::triggered, this, &CommentEditing::loadRtfCommand);
    connect(act("Menu_SaveToRTFFile"), &QAction::triggered, this, &CommentEditing::saveRtfCommand);
    connect(act("Menu_Checkbox"), &QAction::triggered, this, &CommentEditing::toggleCheckBox);
    connect(act("Menu_ToggleTabMode"), &QAction::triggered, this, &CommentEditing::toggleTabMode);

    // Only the show action is checkable, and it mirrors the current setting. Both actions go
    // through setParagraphMarksShown, which also updates that check mark.
    QAction *show = act("Menu_ParagraphAttribShow");
    QAction *hide = act("Menu_ParagraphAttribHide");
    show->setCheckable(true);
    show->setEnabled(true);
    hide->setEnabled(true);
    connect(show, &QAction::triggered, this, [this] { setParagraphMarksShown(true); });
    connect(hide, &QAction::triggered, this, [this] { setParagraphMarksShown(false); });
    // borders=false opens the paragraph properties dialog and borders=true opens the paragraph
    // borders dialog. The editor is marked modified only when the dialog reports that something
    // was done.
    for (bool borders : {false, true}) {
        connect(act(borders ? "Menu_ParBorderProps" : "Menu_ParagraphProperties"), &QAction::triggered, this,
                [this, borders] {
                    if (!m_current)
                        return;
                    const bool done = borders ? EditorDialogs::paragraphBorders(m_current, m_window)
                                              : EditorDialogs::paragraphProperties(m_current, m_window);
                    if (done)
                        m_current->setModified(true);
                });
    }

    // The comment popup: the menu's commands that act at the caret, and the
    // popup's own.
    const auto popupAction = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, m_popup);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QAction *pageBreak = popupAction("PMenu_InsertPageBreak", QStringLiteral("Insert &Page Break"));
    // A page break is inserted only into a writable current editor of a report that is not locked.
    connect(pageBreak, &QAction::triggered, this, [this] {
        if (m_current && !m_current->isReadOnly() && !m_host->isReportLocked()) {
            m_current->insertPageBreak();
            m_host->markReportChanged();
        }
    });
    QAction *copySummary = popupAction("PMenu_CopyToSummary", QStringLiteral("C&opy To Summary Page"));
    connect(copySummary, &QAction::triggered, this, &CommentEditing::copyToSummary);
    QAction *loadRtf = popupAction("PMenu_LoadFromRTFFile", QStringLiteral("Load From RTF File..."));
    connect(loadRtf, &QAction::triggered, this, &CommentEditing::loadRtfCommand);
    QAction *saveRtf = popupAction("PMenu_SaveToRTFFile", QStringLiteral("Save To RTF &File..."));
    connect(saveRtf, &QAction::triggered, this, &CommentEditing::saveRtfCommand);
    QAction *complete = popupAction("PMenu_MarkAsComplete", QStringLiteral("Mark Comment As Complete"));
    QAction *notComplete =
        popupAction("PMenu_MarkAsNotComplete", QStringLiteral("Mark Comment As Not Complete"));
    // Both completion entries call toggleCompleted. showCompletion makes sure only one of them is
    // visible at a time.
    for (QAction *a : {complete, notComplete})
        connect(a, &QAction::triggered, this, &CommentEditing::toggleCompleted);
    QAction *spell = popupAction("PMenu_SpellCheckEntry", QStringLiteral("Spellcheck This Entry"));
    spell->setEnabled(false);
    QAction *saveCanned =
        popupAction("PMenu_SaveAsCannedComment", QStringLiteral("Sa&ve As Prepared Comment..."));
    QAction *browse =
        popupAction("PMenu_BrowseCannedComments", QStringLiteral("&Browse Prepared Comments/Templates..."));

    // Cut, Copy and Paste are the shared main-menu actions, so in the popup they have whatever
    // enabled state updateEditMenu last set.
    m_popup->addAction(act("Menu_Cut"));
    m_popup->addAction(act("Menu_Copy"));
    m_popup->addAction(act("Menu_Paste"));
    m_popup->addSeparator();
    m_popup->addAction(pageBreak);
    QMenu *cellAlign = m_popup->addMenu(QStringLiteral("Table Cell Align"));
    cellAlign->setObjectName(QStringLiteral("PMenu_TableCellAlign"));
    for (const auto &align : aligns)
        cellAlign->addAction(act(align.name));
    m_popup->addSeparator();
    m_popup->addAction(copySummary);
    m_popup->addAction(saveCanned);
    m_popup->addAction(browse);
    m_popup->addSeparator();
    m_popup->addAction(loadRtf);
    m_popup->addAction(saveRtf);
    m_popup->addSeparator();
    m_popup->addAction(complete);
    m_popup->addAction(notComplete);
    m_popup->addSeparator();
    m_popup->addAction(spell);
    // The related prepared comments follow the last separator.
    m_popup->addSeparator();
    // The popup starts by offering "Mark As Complete". showCompletion swaps the two entries when a
    // completed comment is entered.
    notComplete->setVisible(false);

    // Each time the popup opens, the edit commands are refreshed. Page break and cell alignment
    // are enabled only when the current editor has focus, is writable and the report is unlocked.
    // Page break is also barred in the WDI editor, and cell alignment needs the caret inside a
    // table. The && chain stops before m_current is dereferenced when it is null.
    connect(m_popup, &QMenu::aboutToShow, this, [this, pageBreak, cellAlign] {
        updateEditMenu();
        const bool writable =
            m_current && m_current->hasFocus() && !m_current->isReadOnly() && !m_host->isReportLocked();
        pageBreak->setEnabled(writable && kindOf(m_current) != WdiEditor);
        cellAlign->setEnabled(writable && m_current->textCursor().currentTable());
    });

    const bool marks = m_settings->notes().showParagraphAttributes;
    show->setChecked(marks);
    updateEditMenu();
}

// The toolbar starts with no editor; editorEntered gives it one. Its paragraph-marks check starts
// from the stored setting.
void CommentEditing::setToolBar(WPToolBar *bar)
{
    m_bar = bar;
    bar->setEditor(nullptr);
    bar->commandAction(WPToolBar::ParagraphMarksCommand)
        ->setChecked(m_settings->notes().showParagraphAttributes);
    // Spelling is not part of the program yet.
    bar->commandAction(WPToolBar::SpellCheckCommand)->setEnabled(false);
    // Toolbar commands not listed here are not handled by this object.
    connect(bar, &WPToolBar::commandTriggered, this, [this](WPToolBar::Command command) {
        switch (command) {
        case WPToolBar::CheckBoxCommand:
            toggleCheckBox();
            break;
        case WPToolBar::CompletedCommand:
            toggleCompleted();
            break;
        case WPToolBar::ParagraphMarksCommand:
            // When this signal arrives, the action's checked state is already the new state, so it
            // is passed on directly.
            setParagraphMarksShown(m_bar->commandAction(WPToolBar::ParagraphMarksCommand)->isChecked());
            break;
        case WPToolBar::InsertFieldCommand:
            showTagMenu();
            break;
        default:
            break;
        }
    });
    // Changes the toolbar reports while a page is loading do not mark the editor modified.
    connect(bar, &WPToolBar::documentChanged, this, [this] {
        if (m_current && !m_host->isLoadingPage())
            m_current->setModified(true);
    });
}

// Every kind gets the two event filters and modified tracking. The filter is needed on the
// viewport as well, because mouse events go to the viewport rather than the editor. Notes fields
// stop there: they get no popup, undo, selection, zoom, check-box or display setup.
void CommentEditing::addEditor(RichTextEdit *editor, Kind kind)
{
    // m_editors is an ordered list of (editor, kind) pairs, which kindOf searches linearly.
    m_editors.append({editor, kind});
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    connect(editor, &RichTextEdit::modifiedChanged, this,
            [this, editor](bool modified) { modifiedChanged(editor, modified); });
    if (kind == NotesField)
        return;
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup opens only over the current editor. A right-click on another editor that has not
    // yet become current shows nothing.
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint &pos) {
        if (editor != m_current)
            return;
        m_popup->popup(editor->mapToGlobal(pos));
    });
    connect(editor, &RichTextEdit::undoHistoryChanged, this, [this, editor] { undoHistoryChanged(editor); });
    connect(editor, &RichTextEdit::selectionChanged, this, [this, editor] {
        if (editor == m_current && editor->hasFocus())
            updateEditMenu();
    });
    // Only WDI editors follow the caret, because whether a tag may be inserted there depends on
    // the field under it.
    if (kind == WdiEditor)
        connect(editor, &QTextEdit::cursorPositionChanged, this,
                [this, editor] { showInsertTagState(editor); });
    // The status text is the percent with a sign, so 150 becomes "150%". The setting is written
    // only when the level actually changed.
    connect(editor, &RichTextEdit::zoomChanged, this, [this](int percent) {
        Q_EMIT zoomTextChanged(QString::number(percent) + QLatin1Char('%'));
        if (m_settings->notes().zoomLevel != percent)
            m_settings->setZoomLevel(percent);
    });
    // The preference's check-box character is passed as its unicode() code. Paragraph marks follow
    // the stored setting.
    editor->setCheckedBoxCode(m_settings->preferences().commentCheckboxCharacter.unicode());
    editor->setFormattingMarksShown(m_settings->notes().showParagraphAttributes);
    applyDisplaySettings(editor);
}

// Unregistered editors count as NotesField. For example, focusChanged therefore disables the
// toolbar when such an editor has focus.
CommentEditing::Kind CommentEditing::kindOf(const RichTextEdit *editor) const
{
    for (const auto &entry : m_editors) {
        if (entry.first == editor)
            return entry.second;
    }
    return NotesField;
}

// Returns the registered editors other than notes fields, in the order they were added.
QList<RichTextEdit *> CommentEditing::commentEditors() const
{
    QList<RichTextEdit *> editors;
    for (const auto &entry : m_editors) {
        if (entry.second != NotesField)
            editors.append(entry.first);
    }
    return editors;
}

// WDI editors keep their own locked-text and linked-line colours. Fixed zoom uses the stored level
// and allows horizontal scrolling. The fit modes hide the horizontal scroll bar instead.
void CommentEditing::applyDisplaySettings(RichTextEdit *editor)
{
    const PreferenceSettings &preferences = m_settings->preferences();
    if (kindOf(editor) != WdiEditor) {
        editor->setProtectedTextColor(
            PreferenceSettings::colorFromWindows(preferences.lockedTextDisplayColor));
        editor->setLinkedTextColor(PreferenceSettings::colorFromWindows(preferences.linkedLineColor));
    }
    editor->richDocument()->setDefaultTabStop(360);
    const RichTextEdit::ZoomMode mode = zoomModeOf(preferences.autoZoom);
    if (mode == RichTextEdit::FixedZoom) {
        editor->setZoom(m_settings->notes().zoomLevel);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        editor->setZoomMode(mode);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// Only the Base role changes: a read-only editor is painted with the application's Button colour,
// any other with the standard Base colour.
void CommentEditing::setEditorColour(RichTextEdit *editor, bool readOnly)
{
    QPalette palette = editor->palette();
    const QPalette standard = QApplication::palette(editor);
    palette.setColor(QPalette::Base, standard.color(readOnly ? QPalette::Button : QPalette::Base));
    editor->setPalette(palette);
}

// Called after a page is loaded into the editor. Clearing the modified flag keeps the load from
// counting as an edit. The caret is moved to the start, and the background shows whether the
// editor is read-only.
void CommentEditing::pageShown(RichTextEdit *editor, bool readOnly)
{
    editor->setModified(false);
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    editor->setTextCursor(cursor);
    setEditorColour(editor, readOnly);
}

// Events come from both the editor and its viewport, so a viewport is mapped to its parent editor.
// The base result is always returned, so no event is swallowed.
bool CommentEditing::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<RichTextEdit *>(watched);
    if (!editor && watched->parent())
        editor = qobject_cast<RichTextEdit *>(watched->parent());
    if (!editor)
        return QObject::eventFilter(watched, event);
    const Kind kind = kindOf(editor);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == editor)
            editorEntered(editor);
        break;
    case QEvent::FocusOut:
        // Losing focus to a popup menu, or to the toolbar's list, does not count as leaving. This
        // keeps the caret commands enabled while the user picks from them. Notes fields never call
        // editorLeft.
        if (watched == editor && kind != NotesField) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && !(m_bar && m_bar->hasListFocus()))
                editorLeft(editor);
        }
        break;
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // On release, the editor has already toggled its overwrite mode. The mode is stored in
        // m_overwrite, so editorEntered gives the next editor the same mode, and the status text
        // becomes "OVR" or "INS".
        if (watched == editor && key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            m_overwrite = editor->overwriteMode();
            Q_EMIT insertModeTextChanged(m_overwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        // Only viewport clicks matter. A right-button release is left to the context menu.
        if (watched != editor->viewport())
            break;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            break;
        // A click on a check box toggles it (a double click in the WDI form,
        // where a single click only places the caret in a field).
        if (kind == CommentEditor && mouse->button() == Qt::LeftButton && !editor->isReadOnly()
            && !editor->textCursor().hasSelection()
            && editor->toggleCheckBoxAt(editor->positionAt(mouse->position().toPoint()),
                                        RichTextEdit::LookLeft))
            m_host->markReportChanged();
        else if (editor->isModified() && !m_host->isLoadingPage())
            m_host->markReportChanged();
        break;
    }
    case QEvent::MouseButtonDblClick: {
        // A double click toggles a check box only in a writable WDI editor.
        if (watched != editor->viewport() || kind != WdiEditor || editor->isReadOnly())
            break;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (editor->toggleCheckBoxAt(editor->positionAt(mouse->position().toPoint()), RichTextEdit::LookLeft))
            m_host->markReportChanged();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// A notes field never becomes m_current. It only gets the comment font when empty and the default
// tab stop. A comment editor becomes current, then its menus, font, tab mode, read-only state and
// toolbar are set up in order.
void CommentEditing::editorEntered(RichTextEdit *editor)
{
    const Kind kind = kindOf(editor);
    if (kind == NotesField) {
        if (editor->richDocument()->isEmpty())
            editor->richDocument()->setDefaultFont(m_host->commentFont());
        editor->richDocument()->setDefaultTabStop(360);
        updateEditMenu();
        return;
    }
    m_current = editor;
    const bool wdi = kind == WdiEditor;

    // Step 2: the menus of the editor.
    act("Menu_Checkbox")->setEnabled(!wdi);
    act("Menu_AutoPaste")->setEnabled(true);
    act("Menu_BrowseCannedComments")->setEnabled(true);
    // In the WDI editor, save-as is allowed only with a selection. Other comment editors always
    // allow it.
    setSaveAsEnabled(!wdi || editor->textCursor().hasSelection());
    for (const char *name :
         {"Menu_CopyToSummary", "Menu_LoadFromRTFFile", "Menu_SaveToRTFFile", "Menu_ToggleTabMode"})
        act(name)->setEnabled(true);
    for (const char *name : {"PMenu_CopyToSummary", "PMenu_LoadFromRTFFile", "PMenu_SaveToRTFFile"})
        m_popup->findChild<QAction *>(QLatin1String(name))->setEnabled(true);

    // Step 3: text typed into an empty comment has the comment font.
    if (editor->richDocument()->isEmpty()) {
        const QFont font = m_host->commentFont();
        // The modified flag is saved and restored around the font change, so preparing an empty
        // comment does not count as an edit.
        const bool modified = editor->isModified();
        editor->richDocument()->setDefaultFont(font);
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(Qt::black);
        editor->setCurrentCharFormat(format);
        editor->setModified(modified);
    }

    // Step 4.
    editor->setTabKeyMode(RichTextEdit::TabMovesToNextField);
    Q_EMIT tabModeTextChanged(QStringLiteral("Tab=NextField"));
    editor->setOverwriteMode(m_overwrite);
    applyDisplaySettings(editor);

    // Step 5.
    const bool complete = m_host->isComplete(editor);
    // The editor is read-only while the report is locked or the comment is complete. editorLeft
    // clears this again on leaving.
    editor->setReadOnly(m_host->isReportLocked() || complete);
    showCompletion(editor, complete);

    if (m_bar)
        m_bar->setEditor(editor);
    showInsertTagState(editor);
    showUndo(editor);
    updateEditMenu();
    Q_EMIT currentEditorEntered(editor);
}

// No tag goes into the WDI form while it navigates by fields only, nor
// into one of its check boxes.
void CommentEditing::showInsertTagState(RichTextEdit *editor)
{
    // Only the current editor's state is shown, and only when a toolbar exists.
    if (!m_bar || editor != m_current)
        return;
    const bool refused =
        kindOf(editor) == WdiEditor && (editor->isFieldOnlyMode() || editor->isInCheckBoxField());
    m_bar->commandAction(WPToolBar::InsertFieldCommand)->setEnabled(!refused);
}

void CommentEditing::editorLeft(RichTextEdit *editor)
{
    // Read-only is cleared here and set again on the next entry. m_current still points at this
    // editor, so later commands that test it act on it.
    editor->setReadOnly(false);
    for (const char *name : {"Menu_Checkbox", "Menu_CopyToSummary", "Menu_LoadFromRTFFile",
                             "Menu_SaveToRTFFile", "Menu_ToggleTabMode", "Menu_AutoPaste"})
        act(name)->setEnabled(false);
    setSaveAsEnabled(false);
    updateEditMenu();
}

void CommentEditing::showCompletion(RichTextEdit *editor, bool complete)
{
    // Exactly one of the popup's two completion entries is visible. The toolbar's completed button
    // mirrors the same state.
    m_popup->findChild<QAction *>(QStringLiteral("PMenu_MarkAsComplete"))->setVisible(!complete);
    m_popup->findChild<QAction *>(QStringLiteral("PMenu_MarkAsNotComplete"))->setVisible(complete);
    if (m_bar)
        m_bar->commandAction(WPToolBar::CompletedCommand)->setChecked(complete);
    Q_UNUSED(editor);
}

// The notes fields tell their page themselves.
void CommentEditing::modifiedChanged(RichTextEdit *editor, bool modified)
{
    // Only a change to modified, outside page loading, from a comment editor is reported. The
    // host's report is marked changed and it is told which comment changed.
    if (!modified || m_host->isLoadingPage() || kindOf(editor) == NotesField)
        return;
    m_host->markReportChanged();
    m_host->commentModified(editor);
}

void CommentEditing::showUndo(RichTextEdit *editor)
{
    // An undo text of "Typing" gives "&Undo Typing"; an empty text gives "&Undo".
    const QString name = editor->undoActionText();
    QAction *undo = act("Menu_Undo");
    undo->setEnabled(editor->document()->isUndoAvailable());
    undo->setText(name.isEmpty() ? QStringLiteral("&Undo") : QStringLiteral("&Undo ") + name);
}

void CommentEditing::undoHistoryChanged(RichTextEdit *editor)
{
    // Only the current editor counts, and not while a page is loading. If the report is already
    // modified, the page is marked edited. Otherwise the first available undo step marks the
    // report changed.
    if (editor != m_current || m_host->isLoadingPage())
        return;
    showUndo(editor);
    if (m_host->isReportModified())
        m_host->markPageEdited();
    else if (editor->document()->availableUndoSteps() > 0)
        m_host->markReportChanged();
}

void CommentEditing::setSaveAsEnabled(bool enabled)
{
    // Keeps the menu and popup save-as entries in step.
    act("Menu_SaveAsCannedComment")->setEnabled(enabled);
    m_popup->findChild<QAction *>(QStringLiteral("PMenu_SaveAsCannedComment"))->setEnabled(enabled);
}

// In the WDI editor, only a selection may be saved or copied. copyToSummary uses this test as its
// gate.
bool CommentEditing::saveAsCannedAllowed() const
{
    if (!m_current)
        return false;
    return kindOf(m_current) != WdiEditor || m_current->textCursor().hasSelection();
}

// There are three cases. A rich editor with focus while the page area is shown sets every command
// from that editor's state. A focused line edit drives the clipboard commands, and Undo is
// disabled and reset. Otherwise the clipboard commands are disabled. The rich-only commands are
// disabled in both non-editor cases.
void CommentEditing::updateEditMenu()
{
    if (!m_action)
        return;
    QWidget *focus = QApplication::focusWidget();
    auto *editor = qobject_cast<RichTextEdit *>(focus);
    const bool pageArea = m_host->isPageAreaShown();
    const char *const richCommands[] = {"Menu_LockText",
                                        "Menu_UnlockText",
                                        "Menu_ParagraphProperties",
                                        "Menu_ParBorderProps",
                                        "Menu_TableCellAlignTop",
                                        "Menu_TableCellAlignCenter",
                                        "Menu_TableCellAlignBottom"};
    if (editor && pageArea) {
        const Kind kind = kindOf(editor);
        const bool writable = !editor->isReadOnly();
        if (kind == WdiEditor)
            setSaveAsEnabled(editor->textCursor().hasSelection());
        // Cut, Delete and Lock share one test: writable, a selection, and an editable selection.
        // Unlock leaves out canEditSelection, so it stays enabled on a selection where cut is
        // refused. Notes fields cannot lock or unlock.
        const bool canCut = writable && editor->textCursor().hasSelection() && editor->canEditSelection();
        act("Menu_Cut")->setEnabled(canCut);
        act("Menu_Copy")->setEnabled(editor->textCursor().hasSelection());
        act("Menu_Paste")->setEnabled(writable && editor->canPaste());
        act("Menu_Delete")->setEnabled(canCut);
        act("Menu_SelectAll")->setEnabled(kind != WdiEditor);
        const bool comment = kind != NotesField;
        act("Menu_LockText")->setEnabled(canCut && comment);
        act("Menu_UnlockText")->setEnabled(writable && editor->textCursor().hasSelection() && comment);
        act("Menu_ParagraphProperties")->setEnabled(kind != WdiEditor && writable);
        act("Menu_ParBorderProps")->setEnabled(kind != WdiEditor && writable);
        // Cell alignment needs an unlocked report, a writable editor and the caret inside a table.
        const bool inTable = !m_host->isReportLocked() && writable && editor->textCursor().currentTable();
        for (const char *name :
             {"Menu_TableCellAlignTop", "Menu_TableCellAlignCenter", "Menu_TableCellAlignBottom"})
            act(name)->setEnabled(inTable);
        return;
    }
    if (QLineEdit *line = focusedLineEdit()) {
        act("Menu_Undo")->setEnabled(false);
        act("Menu_Undo")->setText(QStringLiteral("&Undo"));
        const bool selection = line->hasSelectedText();
        act("Menu_Cut")->setEnabled(selection && !line->isReadOnly());
        act("Menu_Copy")->setEnabled(selection);
        act("Menu_Delete")->setEnabled(selection && !line->isReadOnly());
        // The clipboard may have no mime data, so clip is tested before hasText.
        const QMimeData *clip = QApplication::clipboard()->mimeData();
        act("Menu_Paste")->setEnabled(!line->isReadOnly() && clip && clip->hasText());
        act("Menu_SelectAll")->setEnabled(true);
    } else {
        for (const char *name : {"Menu_Cut", "Menu_Copy", "Menu_Paste", "Menu_Delete", "Menu_SelectAll"})
            act(name)->setEnabled(false);
    }
    for (const char *name : richCommands)
        act(name)->setEnabled(false);
}

// The toolbar is enabled only while a registered non-notes editor has focus. Focus moving into the
// toolbar itself leaves it as it is, so clicking the toolbar does not disable it. Nothing happens
// to the toolbar before bindActions has run.
void CommentEditing::focusChanged(QWidget *now)
{
    updateEditMenu();
    if (!m_bar || !m_action)
        return;
    if (now && m_bar->isAncestorOf(now))
        return;
    auto *editor = qobject_cast<RichTextEdit *>(now);
    m_bar->setEnabled(editor && kindOf(editor) != NotesField);
}

// The command goes to whichever widget has focus: a rich editor first, otherwise a plain line
// edit. Any name other than the four listed acts as Delete, which removes the selection only where
// it is writable and editable.
void CommentEditing::clipboardCommand(const QString &name)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *editor = qobject_cast<RichTextEdit *>(focus)) {
        if (name == QLatin1String("Menu_Cut"))
            editor->cut();
        else if (name == QLatin1String("Menu_Copy"))
            editor->copy();
        else if (name == QLatin1String("Menu_Paste"))
            editor->paste();
        else if (name == QLatin1String("Menu_SelectAll"))
            editor->selectAll();
        else if (editor->textCursor().hasSelection() && !editor->isReadOnly() && editor->canEditSelection())
            editor->textCursor().removeSelectedText();
        updateEditMenu();
        return;
    }
    QLineEdit *line = focusedLineEdit();
    if (!line)
        return;
    if (name == QLatin1String("Menu_Cut"))
        line->cut();
    else if (name == QLatin1String("Menu_Copy"))
        line->copy();
    else if (name == QLatin1String("Menu_Paste"))
        line->paste();
    else if (name == QLatin1String("Menu_SelectAll"))
        line->selectAll();
    else if (line->hasSelectedText() && !line->isReadOnly())
        line->del();
    updateEditMenu();
}

// The chosen field of a copy of the preferences is edited through a reference and then saved.
// Cancelling the dialog gives an invalid colour and changes nothing. A failed save shows an error
// and leaves the editor unchanged.
void CommentEditing::chooseColour(bool locked)
{
    PreferenceSettings preferences = m_settings->preferences();
    int &value = locked ? preferences.lockedTextDisplayColor : preferences.linkedLineColor;
    const QColor colour = QColorDialog::getColor(PreferenceSettings::colorFromWindows(value), m_window,
                                                 locked ? QStringLiteral("Locked Text Display Color")
                                                        : QStringLiteral("Linked To Summary Line Color"));
    if (!colour.isValid())
        return;
    value = PreferenceSettings::colorToWindows(colour);
    try {
        m_settings->setPreferences(preferences);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The colour could not be saved."), e);
        return;
    }
    // The colour goes to the focused widget if it is a non-WDI rich editor. m_current is used only
    // when no widget has focus. Other editors pick the colour up when applyDisplaySettings next
    // runs for them.
    if (auto *editor = qobject_cast<RichTextEdit *>(QApplication::focusWidget() ? QApplication::focusWidget()
                                                                                : m_current.data());
        editor && kindOf(editor) != WdiEditor) {
        if (locked)
            editor->setProtectedTextColor(colour);
        else
            editor->setLinkedTextColor(colour);
    }
}

void CommentEditing::toggleCheckBox()
{
    RichTextEdit *editor = m_current;
    // A box next to the caret is toggled. If none is found, a new box is inserted.
    if (editor && kindOf(editor) != WdiEditor && !editor->isReadOnly()) {
        if (editor->toggleCheckBox(RichTextEdit::LookLeft)) {
            m_host->markReportChanged();
        } else {
            // A size of 0 or less keeps the size of the text at the caret.
            const int size = m_settings->preferences().commentCheckboxFontSize;
            editor->insertCheckBox(size > 0 ? size : 0);
        }
    }
    // The toolbar button is unchecked afterwards, because it acts as a momentary command.
    if (m_bar)
        m_bar->commandAction(WPToolBar::CheckBoxCommand)->setChecked(false);
}

// The host decides whether the completion state may change. When it refuses, the toolbar button is
// reset to the host's state. On success, the popup, read-only state, modified flag, background and
// menus are all updated.
void CommentEditing::toggleCompleted()
{
    RichTextEdit *editor = m_current;
    if (!editor) {
        if (m_bar)
            m_bar->commandAction(WPToolBar::CompletedCommand)->setChecked(false);
        return;
    }
    if (!m_host->toggleComplete(editor)) {
        if (m_bar)
            m_bar->commandAction(WPToolBar::CompletedCommand)->setChecked(m_host->isComplete(editor));
        return;
    }
    const bool complete = m_host->isComplete(editor);
    showCompletion(editor, complete);
    editor->setReadOnly(complete || m_host->isReportLocked());
    editor->setModified(true);
    setEditorColour(editor, complete);
    updateEditMenu();
}

void CommentEditing::toggleTabMode()
{
    if (!m_current)
        return;
    // Flips between the two tab modes, with the status text "Tab=TabChar" or "Tab=NextField".
    const bool next = m_current->tabKeyMode() == RichTextEdit::TabMovesToNextField;
    m_current->setTabKeyMode(next ? RichTextEdit::TabInsertsTab : RichTextEdit::TabMovesToNextField);
    Q_EMIT tabModeTextChanged(next ? QStringLiteral("Tab=TabChar") : QStringLiteral("Tab=NextField"));
}

// Affects every comment editor; notes fields are left alone. The menu check, the toolbar check and
// the stored setting follow, and the setting is written only when it changes.
void CommentEditing::setParagraphMarksShown(bool shown)
{
    for (RichTextEdit *editor : commentEditors()) {
        // The WDI form in field-only mode never shows them.
        editor->setFormattingMarksShown(shown && !(kindOf(editor) == WdiEditor && editor->isFieldOnlyMode()));
    }
    if (m_action)
        act("Menu_ParagraphAttribShow")->setChecked(shown);
    if (m_bar)
        m_bar->commandAction(WPToolBar::ParagraphMarksCommand)->setChecked(shown);
    if (m_settings->notes().showParagraphAttributes != shown)
        m_settings->setShowParagraphAttributes(shown);
}

// The selection is copied, or the whole document when nothing is selected. It goes both to the
// clipboard and to the summary editor, which must be loaded and differ from the source.
void CommentEditing::copyToSummary()
{
    RichTextEdit *source = m_current;
    if (!source || !saveAsCannedAllowed())
        return;
    RichTextEdit *summary = m_host->loadedSummaryEditor();
    if (!summary || summary == source)
        return;
    QTextCursor selection = source->textCursor();
    if (!selection.hasSelection())
        selection.select(QTextCursor::Document);
    // The clipboard gets the text as the user would copy it; the summary
    // gets the fragment itself, with every mark of the comment.
    {
        // Signals are blocked while the source's cursor is swapped in for copy(), so the selection
        // and caret handlers do not fire for the temporary change.
        const QSignalBlocker quiet(source);
        const QTextCursor kept = source->textCursor();
        source->setTextCursor(selection);
        source->copy();
        source->setTextCursor(kept);
    }
    const QTextDocumentFragment fragment = selection.selection();
    QTextCursor target = summary->textCursor();
    // The fragment goes in at the summary's caret as one edit block, so a single undo removes it.
    target.beginEditBlock();
    target.insertFragment(fragment);
    target.endEditBlock();
    summary->setTextCursor(target);
    m_host->storeSummary();

    // Once the host has stored the summary, the source's selection is cleared.
    QTextCursor cleared = source->textCursor();
    cleared.clearSelection();
    source->setTextCursor(cleared);
}

// Below the button; the summary's own tags only for the summary.
void CommentEditing::showTagMenu()
{
    if (!m_current || !m_bar)
        return;
    // Summary menus are enabled only when the current editor is m_summaryEditor. The menu opens
    // below the toolbar button, or at the mouse if the button has no widget.
    m_tagMenu->setSummaryMenusEnabled(m_current == m_summaryEditor);
    QAction *button = m_bar->commandAction(WPToolBar::InsertFieldCommand);
    QWidget *widget = m_bar->widgetForAction(button);
    const QPoint below = widget ? widget->mapToGlobal(QPoint(0, widget->height())) : QCursor::pos();
    m_tagMenu->popup(below);
}

bool CommentEditing::insertTag(const QString &name)
{
    RichTextEdit *editor = m_current;
    // A refused insert makes the editor emit editRefused and returns false.
    if (!editor || editor->isReadOnly() || !editor->canEditSelection()) {
        if (editor)
            Q_EMIT editor->editRefused();
        return false;
    }
    QTextCursor cursor = editor->textCursor();
    // insertText replaces any selection with the tag text, formatted from the character format at
    // the caret.
    cursor.insertText(MergeTags::tagText(name), RichText::insertionFormat(cursor.charFormat()));
    editor->setTextCursor(cursor);
    return true;
}

// Builds the message with the file name on its own line, then the error, then a hint about the
// file format.
QString CommentEditing::rtfLoadError(const QString &fileName, const QString &error)
{
    return QStringLiteral("Error loading the following RTF file:\n") + fileName + QStringLiteral("\n\n")
        + error
        + QStringLiteral("\n\nThe RTF file might be corrupted or not in a supported RTF file format.");
}

// A CorvaneError is shown with the native form of the file name. On success the editor is marked
// modified, which modifiedChanged then reports.
bool CommentEditing::loadFromRtfFile(const QString &fileName)
{
    if (!m_current)
        return false;
    try {
        m_current->richDocument()->loadRtfFile(fileName);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, rtfLoadError(QDir::toNativeSeparators(fileName), e.fullMessage()));
        return false;
    }
    m_current->setModified(true);
    return true;
}

// A failed save shows an error and returns false. Saving does not change the modified flag.
bool CommentEditing::saveToRtfFile(const QString &fileName)
{
    if (!m_current)
        return false;
    try {
        m_current->richDocument()->saveRtfFile(fileName);
    } catch (const CorvaneError &e) {
        MessageService::error(m_window, QStringLiteral("The comment could not be saved."), e);
        return false;
    }
    return true;
}

// Read-only editors, such as completed comments or those in a locked report, refuse loading. A
// cancelled dialog returns an empty name. The folder is remembered even if the load then fails.
void CommentEditing::loadRtfCommand()
{
    if (!m_current || m_current->isReadOnly())
        return;
    const QString fileName = QFileDialog::getOpenFileName(
        m_window, QStringLiteral("Load Comment From RTF File"), m_rtfFolder, RtfFilter);
    if (fileName.isEmpty())
        return;
    m_rtfFolder = QFileInfo(fileName).absolutePath();
    loadFromRtfFile(fileName);
}

// The dialog adds ".rtf" when no suffix is typed. The folder of the chosen file is remembered for
// the next dialog.
void CommentEditing::saveRtfCommand()
{
    if (!m_current)
        return;
    QFileDialog dialog(m_window, QStringLiteral("Save Comment As RTF File"), m_rtfFolder, RtfFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("rtf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString fileName = dialog.selectedFiles().constFirst();
    m_rtfFolder = QFileInfo(fileName).absolutePath();
    saveToRtfFile(fileName);
}
