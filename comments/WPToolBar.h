#pragma once

#include <QToolBar>

class QAction;
class RichTextEdit;

/*
    The formatting tool bar of the comment editors: font name and size,
    text, background and paragraph colours, the character toggles (bold,
    italic, underline, linked-to-summary, strike-out, superscript,
    subscript, locked), alignment, zoom, clipboard, tables, bullets,
    numbering and outline levels, keep together.

    The bar acts on one editor at a time, the current one, and follows its
    caret: setEditor() binds it, null disables every button.  A few buttons
    are the window's commands (check box, completion, paragraph marks,
    insert tag, spell check, page number and page count fields); the bar
    only emits their signals, and the window decides which of them are
    shown (setCommandVisible()).

    Every button is a QAction named after it ("WPToolBtn_Bold", ...).
    GUI thread.
*/
class WPToolBar : public QToolBar
{
    Q_OBJECT
public:
    // The window's commands on the bar.
    enum Command {
        CheckBoxCommand, // WPToolBtn_CBox
        CompletedCommand, // WPToolBtn_Completed, checkable
        ParagraphMarksCommand, // WPToolBtn_Paragraph, checkable
        InsertFieldCommand, // WPToolBtn_InsertField
        SpellCheckCommand, // WPToolBtn_SpellCheck
        PageNumberCommand, // WPToolBtn_PageNumber
        PageCountCommand, // WPToolBtn_PageCount
    };

    explicit WPToolBar(QWidget *parent = nullptr);
    ~WPToolBar() override;

    void setEditor(RichTextEdit *editor);
    RichTextEdit *editor() const;

    QAction *action(const QString &name) const;
    QAction *commandAction(Command command) const;
    void setCommandVisible(Command command, bool visible);

    // True while one of the bar's lists has the focus: the editor the user
    // came from stays the current one.
    bool hasListFocus() const;

Q_SIGNALS:
    void commandTriggered(WPToolBar::Command command);
    // The bar changed the editor's document (a format, a table, a list).
    void documentChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
