#pragma once

class QWidget;
class RichTextEdit;

/*
    The dialogs the comment editors open on their current paragraph or
    caret: paragraph properties (indents, spacing, alignment, tab stops),
    paragraph borders (sides, line width, colour, distance to the text),
    and a new table (columns, rows, width, borders).  Each returns true when
    the user confirmed and the document changed; it is then one undo step.
*/
namespace EditorDialogs {

bool paragraphProperties(RichTextEdit *editor, QWidget *parent);
bool paragraphBorders(RichTextEdit *editor, QWidget *parent);
bool insertTable(RichTextEdit *editor, QWidget *parent);

} // namespace EditorDialogs
