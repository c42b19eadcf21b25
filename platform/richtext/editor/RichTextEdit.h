#pragma once

#include <QMouseEvent>
#include <QTextEdit>

#include <memory>

class RichDocument;

/*
    The comment editor: a QTextEdit on the body of a RichDocument that keeps
    the marks of RichTextFormat.h.

    Protected (locked) characters cannot be changed: typing, deleting, cut,
    paste, drag and drop and input methods are refused while the affected
    range includes one (editRefused() is emitted).  Text typed next to a
    locked, check-box or field character is plain text.  Locked text is
    shown in the locked colour and linked text double-underlined in the
    linked colour; the document itself does not change for that.

    In field-only mode only the content of form fields can change and the
    caret stays inside fields; in a check-box field ("WDICBox" in its name)
    every typed character toggles the box.

    The editor does not own the RichDocument; it must outlive the editor or
    be replaced by setRichDocument() first.  GUI thread only.
*/
class RichTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    enum ToggleOption { ExactPosition, LookLeft };
    enum TabKeyMode { TabMovesToNextField, TabInsertsTab };
    enum ZoomMode { FixedZoom, PageWidthZoom, FullPageZoom };
    enum ViewMode { ContinuousView, PageView };

    explicit RichTextEdit(QWidget *parent = nullptr);
    ~RichTextEdit() override;

    void setRichDocument(RichDocument *document);
    RichDocument *richDocument() const;

    // Display colours of the marks.
    QColor protectedTextColor() const;
    void setProtectedTextColor(const QColor &colour);
    QColor linkedTextColor() const;
    void setLinkedTextColor(const QColor &colour);

    // True when the characters from..to (to excluded; equal for an
    // insertion at from) may change.
    bool isEditAllowed(int from, int to) const;
    // True when the selection (or the caret, for an insertion) may change.
    bool canEditSelection() const;

    // Check boxes: the configured checked character (254 by default).
    int checkedBoxCode() const;
    void setCheckedBoxCode(int code);
    // Toggles the box at the caret (nothing may be selected); with LookLeft
    // a failed toggle is retried on the character before the caret.
    bool toggleCheckBox(ToggleOption option);
    bool toggleCheckBoxAt(int position, ToggleOption option);
    // Inserts an unchecked box (at pointSize when above 0) and a blank.
    void insertCheckBox(qreal pointSize = 0);

    // The document position under a point of the viewport, with zoom and
    // page view taken into account.
    int positionAt(const QPoint &viewportPoint) const;

    // Top, centre or bottom alignment of the table cell at the caret;
    // false when the caret is not in a table.
    bool setCellVerticalAlignment(Qt::Alignment alignment);

    // Lock / Unlock Selected Text, the linked-to-summary toggle, page break.
    void setSelectionProtected(bool locked);
    void setSelectionLinked(bool linked);
    void insertPageBreak();

    bool isModified() const;
    void setModified(bool modified);
    // The display name of the action Undo would undo; empty when none.
    QString undoActionText() const;

    int zoom() const;
    void setZoom(int percent);
    ZoomMode zoomMode() const;
    void setZoomMode(ZoomMode mode);
    ViewMode viewMode() const;
    void setViewMode(ViewMode mode);

    // Paragraph marks, spaces, tabs and table grid lines.
    bool formattingMarksShown() const;
    void setFormattingMarksShown(bool shown);

    TabKeyMode tabKeyMode() const;
    void setTabKeyMode(TabKeyMode mode);

    bool isFieldOnlyMode() const;
    void setFieldOnlyMode(bool on);
    // The name of the form field the caret is in; empty outside fields.
    QString currentFieldName() const;
    // True while the caret is in a check-box field of a form ("WDICBox"
    // in its name).
    bool isInCheckBoxField() const;
    static bool isCheckBoxFieldName(const QString &name);
    // Moves the caret into the next (step 1) or previous (-1) field, or the
    // first (step 0); false when there is none.
    bool moveToField(int step);

public Q_SLOTS:
    void cut();
    void paste();
    void undo();
    void redo();

Q_SIGNALS:
    void modifiedChanged(bool modified);
    void undoHistoryChanged();
    void zoomChanged(int percent);
    void editRefused();
    void checkBoxToggled(int position);
    void fieldEntered(const QString &name);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;

private:
    QMouseEvent toViewport(QMouseEvent *event) const;
    Q_DISABLE_COPY(RichTextEdit)
    struct Private;
    std::unique_ptr<Private> d;
    friend struct Private;
};
