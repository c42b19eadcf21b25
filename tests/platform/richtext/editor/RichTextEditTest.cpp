#include "RichTextEdit.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Counts the emissions of a signal (QtTest is not linked).
struct SignalCount
{
    template<typename Sender, typename Signal>
    SignalCount(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, sender, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

const char *const LockedRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Wingdings;}}"
                              "\\pard\\f0\\fs20 Open {\\protect Locked} tail\\par"
                              "\\pard {\\f1\\'fe} box\\par}";

// An editor on a document, shown on the offscreen platform.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document.loadRtf(LockedRtf);
        editor.setRichDocument(&document);
        editor.resize(600, 400);
        editor.show();
        editor.setFocus();
    }

    void placeCaret(int position, int anchor = -1)
    {
        QTextCursor cursor(document.body());
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }

    void press(int key, const QString &text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&editor, &event);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(&editor, &release);
    }

    void type(const QString &text)
    {
        for (QChar ch : text)
            press(ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : Qt::Key_Space, ch);
    }

    QString firstLine() const { return document.body()->firstBlock().text(); }

    int lockedStart() const { return int(firstLine().indexOf(QLatin1String("Locked"))); }

    RichDocument document;
    RichTextEdit editor;
};

} // namespace

// Every way of changing locked characters is refused; the text stays.
TEST_F(EditorTest, RefusesEditsOfLockedText)
{
    SignalCount refused(&editor, &RichTextEdit::editRefused);
    const int locked = lockedStart();
    struct Case
    {
        const char *name;
        int position, anchor;
        std::function<void()> action;
    };
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));
    const std::vector<Case> cases = {
        {"typing inside", locked + 2, -1, [&] { type(QStringLiteral("x")); }},
        {"backspace at end", locked + 6, -1, [&] { press(Qt::Key_Backspace); }},
        {"delete at start", locked, -1, [&] { press(Qt::Key_Delete); }},
        {"typing over a selection", locked + 3, locked - 2, [&] { type(QStringLiteral("y")); }},
        {"cut key", locked + 3, 0, [&] { press(Qt::Key_X, QString(), Qt::ControlModifier); }},
        {"paste key", locked + 4, locked + 1, [&] { press(Qt::Key_V, QString(), Qt::ControlModifier); }},
        {"cut slot", locked + 3, 0, [&] { editor.cut(); }},
        {"paste slot", locked + 2, -1, [&] { editor.paste(); }},
        {"page break", locked + 2, -1, [&] { editor.insertPageBreak(); }},
        {"return", locked + 2, -1, [&] { press(Qt::Key_Return, QStringLiteral("\r")); }},
    };
    const QString before = firstLine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        placeCaret(c.position, c.anchor);
        const int count = int(refused.count());
        c.action();
        EXPECT_EQ(firstLine(), before);
        EXPECT_EQ(refused.count(), count + 1);
    }
    // Input methods are refused as well.
    placeCaret(locked + 2);
    QInputMethodEvent input(QString(), {});
    input.setCommitString(QStringLiteral("ime"));
    QApplication::sendEvent(&editor, &input);
    EXPECT_EQ(firstLine(), before);
    EXPECT_FALSE(editor.isModified());
}

// Editing next to locked text works, and what is typed there is not locked.
TEST_F(EditorTest, TypesBesideLockedText)
{
    const int locked = lockedStart();
    placeCaret(locked + 6);
    type(QStringLiteral("ab"));
    placeCaret(locked);
    type(QStringLiteral("c"));
    EXPECT_EQ(firstLine(), QStringLiteral("Open cLockedab tail"));
    EXPECT_TRUE(editor.isModified());
    RichDocument reread;
    reread.loadRtf(document.toRtf());
    QTextCursor cursor(reread.body());
    cursor.setPosition(locked + 8);
    EXPECT_FALSE(cursor.charFormat().boolProperty(RichText::ProtectedText)); // the typed "b"
    cursor.setPosition(locked + 3);
    EXPECT_TRUE(cursor.charFormat().boolProperty(RichText::ProtectedText));
    // Deleting plain text right before the lock works.
    placeCaret(locked + 1);
    press(Qt::Key_Backspace);
    EXPECT_EQ(firstLine(), QStringLiteral("Open Lockedab tail"));
    // Unlocking makes it editable.
    placeCaret(locked + 6, locked);
    editor.setSelectionProtected(false);
    placeCaret(locked + 2);
    type(QStringLiteral("z"));
    EXPECT_EQ(firstLine(), QStringLiteral("Open Lozckedab tail"));
}

// The toggle rules: 168 and 111 become the checked character; a checked
// character, 120, 253 and 254 become 168; look-left retries one to the left.
TEST_F(EditorTest, TogglesCheckBoxes)
{
    const int box = document.body()->findBlockByNumber(1).position();
    const auto code = [&] {
        QTextCursor cursor(document.body());
        cursor.setPosition(box + 1);
        return RichText::symbolCode(cursor.charFormat(), document.body()->characterAt(box));
    };
    // Caret just after a checked box: the look-left rule finds it.
    placeCaret(box + 1);
    EXPECT_FALSE(editor.toggleCheckBox(RichTextEdit::ExactPosition));
    EXPECT_TRUE(editor.toggleCheckBox(RichTextEdit::LookLeft));
    EXPECT_EQ(code(), 168);
    EXPECT_TRUE(editor.toggleCheckBox(RichTextEdit::LookLeft));
    EXPECT_EQ(code(), 254);
    EXPECT_EQ(editor.undoActionText(), QStringLiteral("Check Box"));

    // 120 toggles to 168 and then to the configured checked character.
    editor.setCheckedBoxCode(253);
    QTextCursor cursor(document.body());
    cursor.setPosition(box);
    cursor.setPosition(box + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    RichText::setSymbol(format, QStringLiteral("Wingdings"), 120);
    cursor.insertText(QString(RichText::symbolCharacter(QStringLiteral("Wingdings"), 120)), format);
    EXPECT_TRUE(editor.toggleCheckBoxAt(box, RichTextEdit::ExactPosition));
    EXPECT_EQ(code(), 168);
    EXPECT_TRUE(editor.toggleCheckBoxAt(box, RichTextEdit::ExactPosition));
    EXPECT_EQ(code(), 253);

    // Not on a box, with a selection, or read-only: nothing happens.
    placeCaret(3);
    EXPECT_FALSE(editor.toggleCheckBox(RichTextEdit::LookLeft));
    placeCaret(box + 1, box);
    EXPECT_FALSE(editor.toggleCheckBox(RichTextEdit::LookLeft));
    editor.setReadOnly(true);
    EXPECT_FALSE(editor.toggleCheckBoxAt(box, RichTextEdit::ExactPosition));

    // Insert: a box and a blank; the RTF has the Wingdings code.
    editor.setReadOnly(false);
    placeCaret(0);
    editor.insertCheckBox(14);
    EXPECT_TRUE(document.toRtf().contains("\\fs28\\'a8}"));
    placeCaret(2);
    type(QStringLiteral("q"));
    EXPECT_TRUE(firstLine().startsWith(QString::fromUtf8("\u2610 qOpen")));
}

// Modified flag, change signal and undo names.
TEST_F(EditorTest, ReportsModificationAndUndoNames)
{
    // Showing the editor leaves the document alone (its font is written).
    EXPECT_EQ(document.defaultFont().family(), QStringLiteral("Times New Roman"));
    SignalCount modified(&editor, &RichTextEdit::modifiedChanged);
    EXPECT_FALSE(editor.isModified());
    EXPECT_TRUE(editor.undoActionText().isEmpty());
    placeCaret(0);
    type(QStringLiteral("ab"));
    EXPECT_TRUE(editor.isModified());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(editor.undoActionText(), QStringLiteral("Typing"));
    placeCaret(4, 0);
    editor.setSelectionProtected(true);
    EXPECT_EQ(editor.undoActionText(), QStringLiteral("Lock Text"));
    press(Qt::Key_Z, QString(), Qt::ControlModifier);
    EXPECT_EQ(editor.undoActionText(), QStringLiteral("Typing"));
    editor.undo();
    EXPECT_TRUE(editor.undoActionText().isEmpty());
    EXPECT_EQ(firstLine(), QStringLiteral("Open Locked tail"));
    editor.setModified(false);
    EXPECT_FALSE(editor.isModified());
}

// Copy leaves pictures out; paste inserts no graphics.
TEST_F(EditorTest, ClipboardHasNoGraphics)
{
    QTextCursor cursor(document.body());
    cursor.setPosition(2);
    QTextImageFormat image;
    image.setName(RichTextPart::embeddedPictureName("x"));
    cursor.insertImage(image);
    placeCaret(6, 0);
    editor.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Open "));
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("A<img src=\"x.png\">B"));
    data->setText(QStringLiteral("AB"));
    QApplication::clipboard()->setMimeData(data);
    placeCaret(0);
    editor.paste();
    EXPECT_TRUE(firstLine().startsWith(QStringLiteral("ABOp")));
    int objects = 0;
    for (QChar ch : firstLine())
        objects += ch == QChar::ObjectReplacementCharacter;
    EXPECT_EQ(objects, 1); // the picture already there
}

// Field-only mode: the caret stays in fields, typing changes only their
// content, a check-box field toggles on any letter.
TEST(EditorFields, FieldOnlyMode)
{
    RichDocument document;
    document.loadRtf(
        "{\\rtf1\\ansi Name: {\\field{\\*\\fldinst {FORMTEXT {\\*\\formfield{{\\*\\ffname WDI1}}}}}"
        "{\\fldrslt John}} Box: {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{{\\*\\ffname "
        "WDICBox1}}}}}{\\fldrslt }} end\\par}");
    RichTextEdit editor;
    editor.setRichDocument(&document);
    editor.show();
    SignalCount entered(&editor, &RichTextEdit::fieldEntered);
    editor.setFieldOnlyMode(true);
    EXPECT_EQ(editor.currentFieldName(), QStringLiteral("WDI1"));
    const auto press = [&](int key, const QString &text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&editor, &event);
    };
    press(Qt::Key_End);
    press(Qt::Key_S, QStringLiteral("s"));
    press(Qt::Key_Return, QStringLiteral("\r"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(document.plainText(), QString::fromUtf8("Name: Johns Box: \u2610 end\n"));
    // Outside a field the caret comes back into one.
    QTextCursor cursor(document.body());
    cursor.setPosition(2);
    editor.setTextCursor(cursor);
    EXPECT_FALSE(editor.currentFieldName().isEmpty());
    EXPECT_FALSE(editor.isEditAllowed(0, 1));
    press(Qt::Key_Tab);
    EXPECT_EQ(editor.currentFieldName(), QStringLiteral("WDICBox1"));
    press(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(document.plainText(), QString::fromUtf8("Name: Johns Box: \u2611 end\n"));
    press(Qt::Key_Left);
    EXPECT_EQ(editor.currentFieldName(), QStringLiteral("WDI1"));
    EXPECT_GE(entered.count(), 2);
}

// Zoom, automatic zoom, views, marks and tab mode.
TEST_F(EditorTest, ZoomViewsAndModes)
{
    SignalCount zoomed(&editor, &RichTextEdit::zoomChanged);
    editor.setZoom(150);
    EXPECT_EQ(editor.zoom(), 150);
    EXPECT_EQ(zoomed.count(), 1);
    editor.setViewMode(RichTextEdit::PageView);
    editor.setZoomMode(RichTextEdit::FullPageZoom);
    EXPECT_LT(editor.zoom(), 100); // a letter page fits 600x400 only when small
    const int fullPage = editor.zoom();
    editor.setZoomMode(RichTextEdit::PageWidthZoom);
    EXPECT_GT(editor.zoom(), fullPage);
    editor.setZoom(200);
    EXPECT_EQ(editor.zoomMode(), RichTextEdit::FixedZoom);
    // A click lands where the text is drawn, zoomed and paged.
    editor.setViewMode(RichTextEdit::ContinuousView);
    editor.setZoom(100);
    editor.grab(); // paints once
    EXPECT_EQ(editor.document(), document.body());

    editor.setFormattingMarksShown(true);
    EXPECT_TRUE(document.body()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    editor.setFormattingMarksShown(false);
    EXPECT_FALSE(document.body()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);

    editor.setTabKeyMode(RichTextEdit::TabInsertsTab);
    placeCaret(0);
    press(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_TRUE(firstLine().startsWith(QLatin1Char('\t')));
    editor.setTabKeyMode(RichTextEdit::TabMovesToNextField);
    press(Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_FALSE(firstLine().startsWith(QStringLiteral("\t\t")));

    press(Qt::Key_Insert);
    EXPECT_TRUE(editor.overwriteMode());
    placeCaret(1);
    type(QStringLiteral("X"));
    EXPECT_TRUE(firstLine().startsWith(QStringLiteral("\tXpen")));
}

// Clicks map through zoom and page view to the character drawn there:
// left of the first line is its start, right of it its end.
TEST_F(EditorTest, PositionsUnderThePointerFollowZoomAndPages)
{
    const int lineEnd = int(firstLine().size());
    for (RichTextEdit::ViewMode view : {RichTextEdit::ContinuousView, RichTextEdit::PageView}) {
        for (int zoom : {50, 100, 200}) {
            SCOPED_TRACE(zoom);
            editor.setViewMode(view);
            editor.setZoom(zoom);
            editor.verticalScrollBar()->setValue(0);
            editor.horizontalScrollBar()->setValue(0);
            // The first line's middle: below the page's top margin (one
            // inch, 96 units) and the gap above the page in the page view.
            const qreal top = view == RichTextEdit::PageView ? 16 + 96 : 0;
            const int y = int((top + 6) * zoom / 100.0);
            EXPECT_EQ(editor.positionAt(QPoint(0, y)), 0);
            EXPECT_EQ(editor.positionAt(QPoint(editor.viewport()->width() - 1, y)), lineEnd);
        }
    }
    // A table cell's vertical alignment.
    RichDocument table;
    table.loadRtf("{\\rtf1 \\trowd\\cellx2000\\pard\\intbl a\\cell\\row}");
    editor.setRichDocument(&table);
    QTextCursor cursor = table.body()->find(QStringLiteral("a"));
    editor.setTextCursor(cursor);
    EXPECT_TRUE(editor.setCellVerticalAlignment(Qt::AlignBottom));
    EXPECT_TRUE(table.toRtf().contains("\\clvertalb"));
    editor.setRichDocument(&document);
}

// Deleting the document under the editor leaves the editor usable.
TEST(EditorLifetime, SurvivesItsDocument)
{
    RichTextEdit editor;
    auto *document = new RichDocument;
    document->loadRtf("{\\rtf1 text\\par}");
    editor.setRichDocument(document);
    editor.show();
    delete document;
    EXPECT_EQ(editor.richDocument(), nullptr);
    editor.insertPlainText(QStringLiteral("still here"));
    editor.grab();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("still here"));
}
