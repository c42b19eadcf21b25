#pragma once

// Not API: helpers the tool bar and the dialogs share.

#include <QList>
#include <QTextBlock>

class QTextCursor;
class QTextTable;
class QTextTableCell;

namespace EditorDialogs {

// Tables keep their lines on the cells, as RTF does (\clbrdrX): the table's
// own border stays 0 with collapsed borders.  Gives every cell a thin solid
// black line on each side, or none.  The caller groups the change into one
// undo step.
void setCellBorders(QTextTable *table, bool on);
bool hasCellBorders(const QTextTableCell &cell);

// The blocks the selection touches, in order.
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor);

} // namespace EditorDialogs
