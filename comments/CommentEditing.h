#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "RichTextEdit.h"

#include <functional>

class AppSettings;
class QFont;
class QAction;
class QMenu;
class QWidget;
class RichTextEdit;
class TagMenu;
class WPToolBar;

/*
    The comment editors of the main window and the commands that act on
    them: the Edit menu, the comment popup menu and the formatting tool
    bar's own buttons.

    The current editor is the comment editor that last received the focus;
    it stays current when the focus moves to the tool bar or a menu, so
    their commands act on it.  An editor is read-only only while it has the
    focus, recomputed on every entry from the report's lock and the page's
    completion, which the window knows (Host).

    The editors tell the window through Host when the report changed; the
    window decides what that means for the open report.  Commands of other
    subsystems (prepared comments, tags, images, spelling, the WDI form)
    are not bound here and stay as the window left them.
*/
class CommentEditing : public QObject
{
    Q_OBJECT
public:
    enum Kind {
        CommentEditor, // cover page, additional information, sections, summary
        WdiEditor,
        NotesField, // the notes of the general pages: no comment commands
    };

    class Host
    {
    public:
        virtual ~Host() = default;
        // The font of new comment text (the preferences').
        virtual QFont commentFont() const = 0;
        virtual bool isReportLocked() const = 0;
        // A page is being loaded: nothing that happens is an edit.
        virtual bool isLoadingPage() const = 0;
        virtual bool isReportModified() const = 0;
        virtual void markReportChanged() = 0;
        // The report had unsaved changes already and the page was edited.
        virtual void markPageEdited() = 0;
        // Writes the page on screen back into the working record.
        virtual void storeCurrentPage() = 0;
        // Whether the page `editor` shows is marked complete (its tree
        // icon), and the toggle of that mark; the toggle returns false
        // when the editor shows no page that can be marked.
        virtual bool isComplete(const RichTextEdit *editor) const = 0;
        virtual bool toggleComplete(RichTextEdit *editor) = 0;
        // The comment's text became modified (the automatic check boxes).
        virtual void commentModified(RichTextEdit *editor) = 0;
        // The summary editor, loaded from the report when it was not yet;
        // then the summary stored after text was added to it.
        virtual RichTextEdit *loadedSummaryEditor() = 0;
        virtual void storeSummary() = 0;
        // The report's pages (rather than no report) are on screen.
        virtual bool isPageAreaShown() const = 0;
    };

    CommentEditing(Host *host, AppSettings *settings, QWidget *window);
    ~CommentEditing() override;

    // Connects the commands to the window's actions, found by name.
    void bindActions(const std::function<QAction *(const QString &)> &action);
    void setToolBar(WPToolBar *bar);
    void addEditor(RichTextEdit *editor, Kind kind);

    // The program is closing: from now on no editor event is handled.
    void setClosing();

    RichTextEdit *currentEditor() const { return m_current; }
    // The comment popup menu (PMenu_Comment).
    QMenu *popupMenu() const { return m_popup; }

    // The display settings of an editor after its document was reset:
    // colours of the marks, zoom, paragraph marks.
    void applyDisplaySettings(RichTextEdit *editor);
    // A page was switched to in `editor`: modified flag cleared, caret at
    // the start, the colour of a read-only or writable editor.
    void pageShown(RichTextEdit *editor, bool readOnly);
    void setEditorColour(RichTextEdit *editor, bool readOnly);

    // Each time the Edit menu opens, a field gets the focus or an editor's
    // selection changes.
    void updateEditMenu();
    // The focus moved to `now`: the tool bar works while a comment editor
    // has the focus, and keeps its state while one of its own lists has it.
    void focusChanged(QWidget *now);

    // The commands, for the window's own buttons and for tests.
    void toggleCheckBox();
    void toggleCompleted();
    void toggleTabMode();
    void setParagraphMarksShown(bool shown);
    void copyToSummary();
    // Inserts "<name>" at the caret of the current editor, in the format
    // there; false when the editor cannot take it.
    bool insertTag(const QString &name);
    bool isWdiForm(const RichTextEdit *editor) const { return kindOf(editor) == WdiEditor; }
    // The summary editor, whose tag menu offers the summary's tags.
    void setSummaryEditor(RichTextEdit *editor) { m_summaryEditor = editor; }
    TagMenu *tagMenu() const { return m_tagMenu; }
    bool loadFromRtfFile(const QString &fileName);
    bool saveToRtfFile(const QString &fileName);

    static QString rtfLoadError(const QString &fileName, const QString &error);

Q_SIGNALS:
    // A comment editor got the focus and is the current one now.
    void currentEditorEntered(RichTextEdit *editor);
    // The texts of the status bar's first three panels.
    void zoomTextChanged(const QString &text);
    void insertModeTextChanged(const QString &text);
    void tabModeTextChanged(const QString &text);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void editorEntered(RichTextEdit *editor);
    void editorLeft(RichTextEdit *editor);
    void showUndo(RichTextEdit *editor);
    void undoHistoryChanged(RichTextEdit *editor);
    void modifiedChanged(RichTextEdit *editor, bool modified);
    void showCompletion(RichTextEdit *editor, bool complete);
    void showInsertTagState(RichTextEdit *editor);
    bool saveAsCannedAllowed() const;
    void setSaveAsEnabled(bool enabled);
    Kind kindOf(const RichTextEdit *editor) const;
    QList<RichTextEdit *> commentEditors() const;
    void clipboardCommand(const QString &name);
    void chooseColour(bool locked);
    void showTagMenu();
    void loadRtfCommand();
    void saveRtfCommand();
    QAction *act(const char *name) const;

    Host *m_host;
    AppSettings *m_settings;
    QWidget *m_window;
    std::function<QAction *(const QString &)> m_action;
    WPToolBar *m_bar = nullptr;
    QMenu *m_popup = nullptr;
    QList<QPair<RichTextEdit *, Kind>> m_editors;
    QPointer<RichTextEdit> m_current;
    RichTextEdit *m_summaryEditor = nullptr;
    TagMenu *m_tagMenu = nullptr;
    bool m_overwrite = false;
    QString m_rtfFolder;
};
