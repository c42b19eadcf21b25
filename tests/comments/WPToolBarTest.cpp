#include "WPToolBar.h"
#include "EditorDialogs.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char *const CommentRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                               "\\pard\\f0\\fs20 Open {\\protect Locked} tail\\par"
                               "\\pard Second paragraph\\par}";

// Answers the next modal dialog: `fill` sets its controls, then OK.  A
// dialog that was not expected is cancelled, so a wrong test fails instead
// of hanging.
void answerDialog(const std::function<void(QDialog *)> &fill)
{
    QTimer::singleShot(0, qApp, [fill] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!fill) {
            dialog->reject();
            return;
        }
        fill(dialog);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
}

// The RTF control word itself, not a longer word starting with it.
bool hasWord(const QByteArray &rtf, const QString &word)
{
    return QString::fromLatin1(rtf).contains(
        QRegularExpression(QLatin1String("\\\\") + word + QLatin1String("(?![a-z])")));
}

// The action name without "WPToolBtn_" names a case.
template<typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &param)
{
    return std::string(param.param.action).substr(10);
}

// A comment editor with the bar bound to it: "Open Locked tail", "Locked"
// protected, and a second paragraph.
class ToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document.loadRtf(CommentRtf);
        editor.setRichDocument(&document);
        editor.resize(600, 400);
        editor.show();
        bar.setEditor(&editor);
    }

    void select(int from, int to)
    {
        QTextCursor cursor(document.body());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }

    void selectWord(const QString &word)
    {
        const int at = int(document.body()->toPlainText().indexOf(word));
        ASSERT_GE(at, 0);
        select(at, at + int(word.size()));
    }

    void trigger(const char *name)
    {
        QAction *action = bar.action(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    QAction *action(const char *name) const { return bar.action(QLatin1String(name)); }

    QTextTable *insertPlainTable(int rows, int columns)
    {
        QTextCursor cursor(document.body());
        cursor.movePosition(QTextCursor::End);
        QTextTable *table = cursor.insertTable(rows, columns);
        editor.setTextCursor(table->cellAt(0, 0).firstCursorPosition());
        return table;
    }

    RichDocument document;
    RichTextEdit editor;
    WPToolBar bar;
};

// ---- Character toggles -------------------------------------------------------

struct ToggleCase
{
    const char *action;
    const char *rtfWord;
};

class CharacterToggleTest : public ToolBarTest, public ::testing::WithParamInterface<ToggleCase>
{
};

// A toggle on free text writes its RTF word, shows itself checked and is one
// undo step; on locked text it is refused and changes nothing.
TEST_P(CharacterToggleTest, AppliesToFreeTextAndRefusesLockedText)
{
    const ToggleCase c = GetParam();
    const QByteArray before = document.toRtf();
    ASSERT_FALSE(hasWord(before, QLatin1String(c.rtfWord)));
    QSignalSpy changed(&bar, &WPToolBar::documentChanged);
    QSignalSpy refused(&editor, &RichTextEdit::editRefused);

    selectWord(QStringLiteral("Locked"));
    trigger(c.action);
    EXPECT_EQ(document.toRtf(), before);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(action(c.action)->isChecked()) << "the button shows the refused state";

    selectWord(QStringLiteral("Open"));
    trigger(c.action);
    EXPECT_TRUE(hasWord(document.toRtf(), QLatin1String(c.rtfWord))) << document.toRtf().constData();
    EXPECT_TRUE(action(c.action)->isChecked());
    EXPECT_EQ(changed.count(), 1);

    editor.undo();
    EXPECT_EQ(document.toRtf(), before);
}

INSTANTIATE_TEST_SUITE_P(Toggles, CharacterToggleTest,
                         ::testing::Values(ToggleCase {"WPToolBtn_Bold", "b"},
                                           ToggleCase {"WPToolBtn_Italic", "i"},
                                           ToggleCase {"WPToolBtn_Underline", "ul"},
                                           ToggleCase {"WPToolBtn_StrikeOut", "strike"},
                                           ToggleCase {"WPToolBtn_Superscript", "super"},
                                           ToggleCase {"WPToolBtn_Subscript", "sub"},
                                           ToggleCase {"WPToolBtn_Hyperlink", "fldinst HYPERLINK"}),
                         caseName<ToggleCase>);

// The lock toggle is the one change allowed on locked text: it locks free
// text so typing into it is refused, and unlocks it again.
TEST_F(ToolBarTest, LockToggleProtectsAndUnlocks)
{
    selectWord(QStringLiteral("tail"));
    trigger("WPToolBtn_Protected");
    EXPECT_TRUE(action("WPToolBtn_Protected")->isChecked());
    EXPECT_EQ(editor.undoActionText(), QStringLiteral("Lock Text")) << "the editor names its own step";

    const int inside = int(document.body()->toPlainText().indexOf(QLatin1String("tail"))) + 2;
    select(inside, inside);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_EQ(document.body()->firstBlock().text(), QStringLiteral("Open Locked tail"));
    EXPECT_TRUE(action("WPToolBtn_Protected")->isChecked()) << "the caret in locked text shows the lock";

    selectWord(QStringLiteral("Locked tail"));
    trigger("WPToolBtn_Protected");
    EXPECT_FALSE(action("WPToolBtn_Protected")->isChecked());
    select(inside, inside);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_EQ(document.body()->firstBlock().text(), QStringLiteral("Open Locked taxil"));
}

// Moving the caret shows its format on the bar and changes nothing: no undo
// step, no documentChanged() (a loop through the lists would add both).
TEST_F(ToolBarTest, FollowsTheCaretWithoutEditing)
{
    QTextCursor cursor(document.body());
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(18);
    cursor.mergeCharFormat(bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    const int undoSteps = document.body()->availableUndoSteps();
    QSignalSpy changed(&bar, &WPToolBar::documentChanged);
    auto *size = bar.findChild<QComboBox *>(QStringLiteral("WPComboBox_FontSize"));
    ASSERT_NE(size, nullptr);

    select(2, 2);
    EXPECT_TRUE(action("WPToolBtn_Bold")->isChecked());
    EXPECT_TRUE(action("WPToolBtn_AlignCenter")->isChecked());
    EXPECT_FALSE(action("WPToolBtn_AlignLeft")->isChecked());
    EXPECT_EQ(size->currentText(), QStringLiteral("18"));

    const int second = document.body()->lastBlock().position() + 3;
    select(second, second);
    EXPECT_FALSE(action("WPToolBtn_Bold")->isChecked());
    EXPECT_TRUE(action("WPToolBtn_AlignLeft")->isChecked());
    EXPECT_EQ(size->currentText(), QStringLiteral("10"));

    EXPECT_EQ(document.body()->availableUndoSteps(), undoSteps);
    EXPECT_EQ(changed.count(), 0);
}

// ---- Paragraph buttons --------------------------------------------------------

struct ParagraphCase
{
    const char *action;
    std::function<bool(const QTextBlock &)> applied;
};

class ParagraphButtonTest : public ToolBarTest, public ::testing::WithParamInterface<ParagraphCase>
{
};

// Each paragraph button changes the caret's paragraph in one undo step.
TEST_P(ParagraphButtonTest, ChangesTheParagraphInOneStep)
{
    const ParagraphCase &c = GetParam();
    const int second = document.body()->lastBlock().position() + 3;
    select(second, second);
    const QByteArray before = document.toRtf();
    ASSERT_FALSE(c.applied(document.body()->lastBlock()));

    trigger(c.action);
    EXPECT_TRUE(c.applied(document.body()->lastBlock()));
    EXPECT_FALSE(c.applied(document.body()->firstBlock())) << "only the caret's paragraph";

    editor.undo();
    EXPECT_EQ(document.toRtf(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, ParagraphButtonTest,
    ::testing::Values(
        ParagraphCase {"WPToolBtn_Bullets",
                       [](const QTextBlock &b) {
                           return b.textList() && b.textList()->format().style() == QTextListFormat::ListDisc;
                       }},
        ParagraphCase {"WPToolBtn_Numbering",
                       [](const QTextBlock &b) {
                           return b.textList()
                               && b.textList()->format().style() == QTextListFormat::ListDecimal;
                       }},
        ParagraphCase {"WPToolBtn_NextLevel",
                       [](const QTextBlock &b) { return b.blockFormat().indent() == 1; }},
        ParagraphCase {"WPToolBtn_KeepTogether",
                       [](const QTextBlock &b) { return RichText::keepLinesTogether(b.blockFormat()); }},
        ParagraphCase {"WPToolBtn_Justify",
                       [](const QTextBlock &b) { return b.blockFormat().alignment() == Qt::AlignJustify; }},
        ParagraphCase {
            "WPToolBtn_ParaColor",
            [](const QTextBlock &b) { return b.blockFormat().background().style() != Qt::NoBrush; }}),
    caseName<ParagraphCase>);

// A list toggle turned off again gives the plain paragraph back.
TEST_F(ToolBarTest, BulletsToggleOff)
{
    const int second = document.body()->lastBlock().position();
    select(second, second);
    trigger("WPToolBtn_Bullets");
    EXPECT_TRUE(action("WPToolBtn_Bullets")->isChecked());
    trigger("WPToolBtn_Bullets");
    EXPECT_FALSE(action("WPToolBtn_Bullets")->isChecked());
    EXPECT_EQ(document.body()->lastBlock().textList(), nullptr);
}

// ---- Tables --------------------------------------------------------------------

struct TableCase
{
    const char *action;
    int rows, columns;
};

class TableButtonTest : public ToolBarTest, public ::testing::WithParamInterface<TableCase>
{
};

// Row and column buttons on a 2x2 table with the caret in the first cell;
// one undo gives the 2x2 table back.
TEST_P(TableButtonTest, ChangesRowsAndColumnsInOneStep)
{
    const TableCase c = GetParam();
    QTextTable *table = insertPlainTable(2, 2);
    const QByteArray before = document.toRtf();
    QSignalSpy changed(&bar, &WPToolBar::documentChanged);

    trigger(c.action);
    EXPECT_EQ(table->rows(), c.rows);
    EXPECT_EQ(table->columns(), c.columns);
    EXPECT_EQ(changed.count(), 1);

    editor.undo();
    EXPECT_EQ(document.toRtf(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableButtonTest,
    ::testing::Values(TableCase {"WPToolBtn_RowAbove", 3, 2}, TableCase {"WPToolBtn_RowBelow", 3, 2},
                      TableCase {"WPToolBtn_ColumnLeft", 2, 3}, TableCase {"WPToolBtn_ColumnRight", 2, 3},
                      TableCase {"WPToolBtn_DeleteRow", 1, 2}, TableCase {"WPToolBtn_DeleteColumn", 2, 1}),
    caseName<TableCase>);

// Combining the cells of a row makes one cell spanning it; split undoes it.
// The table buttons wait for the caret to be in a table.
TEST_F(ToolBarTest, MergesAndSplitsCells)
{
    EXPECT_FALSE(action("WPToolBtn_MergeCells")->isEnabled());
    QTextTable *table = insertPlainTable(2, 2);
    EXPECT_TRUE(action("WPToolBtn_MergeCells")->isEnabled());
    QTextCursor cursor = table->cellAt(0, 0).firstCursorPosition();
    cursor.setPosition(table->cellAt(0, 1).firstPosition(), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);

    trigger("WPToolBtn_MergeCells");
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    editor.setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    trigger("WPToolBtn_SplitCell");
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 1);
}

// The table dialog inserts a table of the chosen size at the caret, as one
// undo step; a table with locked text refuses row changes.
TEST_F(ToolBarTest, CreatesTableFromTheDialog)
{
    const QByteArray before = document.toRtf();
    const int end = document.body()->lastBlock().position() + document.body()->lastBlock().length() - 1;
    select(end, end);
    QSignalSpy changed(&bar, &WPToolBar::documentChanged);
    answerDialog([](QDialog *dialog) {
        dialog->findChild<QSpinBox *>(QStringLiteral("WPSpin_Columns"))->setValue(3);
        dialog->findChild<QSpinBox *>(QStringLiteral("WPSpin_Rows"))->setValue(2);
    });
    trigger("WPToolBtn_TableCreate");

    QTextTable *table = editor.textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(changed.count(), 1);
    // The lines sit on the cells, where RTF keeps them.
    EXPECT_TRUE(action("WPToolBtn_CellBorders")->isChecked());
    EXPECT_TRUE(document.toRtf().contains("\\clbrdrt\\brdrs"));
    trigger("WPToolBtn_CellBorders");
    EXPECT_FALSE(action("WPToolBtn_CellBorders")->isChecked());
    EXPECT_FALSE(document.toRtf().contains("\\clbrdr"));
    editor.undo();

    editor.undo();
    EXPECT_EQ(document.toRtf(), before);
    EXPECT_EQ(QTextCursor(document.body()).currentTable(), nullptr);
}

// ---- Dialogs --------------------------------------------------------------------

// The paragraph dialog sets the left indent of the caret's paragraph; undo
// restores it.  The borders dialog writes the border property as
// "style;width in twips;colour".
TEST_F(ToolBarTest, ParagraphDialogsChangeTheParagraph)
{
    select(1, 1);
    answerDialog([](QDialog *dialog) {
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("WPSpin_LeftIndent"))->setValue(1.0);
    });
    ASSERT_TRUE(EditorDialogs::paragraphProperties(&editor, nullptr));
    EXPECT_DOUBLE_EQ(document.body()->firstBlock().blockFormat().leftMargin(), 96.0);
    EXPECT_EQ(document.body()->lastBlock().blockFormat().leftMargin(), 0.0);
    editor.undo();
    EXPECT_EQ(document.body()->firstBlock().blockFormat().leftMargin(), 0.0);

    answerDialog([](QDialog *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("WPCheck_BorderTop"))->setChecked(true);
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("WPSpin_BorderWidth"))->setValue(1.5);
    });
    ASSERT_TRUE(EditorDialogs::paragraphBorders(&editor, nullptr));
    const QTextBlockFormat format = document.body()->firstBlock().blockFormat();
    EXPECT_EQ(format.stringProperty(RichText::BorderTop), QStringLiteral("brdrs;30;#000000"));
    EXPECT_FALSE(format.hasProperty(RichText::BorderBottom));
    EXPECT_TRUE(document.toRtf().contains("\\brdrt\\brdrs"));
}

// No dialog opens (the answer would cancel it) and nothing changes when the
// editor is read-only or the caret is inside locked text.
TEST_F(ToolBarTest, DialogsRefuseReadOnlyAndLockedText)
{
    using Dialog = bool (*)(RichTextEdit *, QWidget *);
    const Dialog dialogs[] = {EditorDialogs::paragraphProperties, EditorDialogs::paragraphBorders,
                              EditorDialogs::insertTable};
    const QByteArray before = document.toRtf();
    const int locked = int(document.body()->toPlainText().indexOf(QLatin1String("Locked"))) + 2;
    for (Dialog dialog : dialogs) {
        for (bool readOnly : {true, false}) {
            editor.setReadOnly(readOnly);
            select(readOnly ? 1 : locked, readOnly ? 1 : locked);
            bool opened = false;
            answerDialog([&opened](QDialog *) { opened = true; });
            EXPECT_FALSE(dialog(&editor, nullptr));
            QApplication::processEvents();
            EXPECT_FALSE(opened);
            EXPECT_EQ(document.toRtf(), before);
        }
    }
    editor.setReadOnly(false);
}

// ---- Enabling and the window's commands ----------------------------------------

// A read-only editor leaves only the buttons that do not edit; without an
// editor every button and list is disabled, the window's commands too, and
// they come back as the window left them.
TEST_F(ToolBarTest, DisablesWhatCannotApply)
{
    selectWord(QStringLiteral("Open"));
    editor.setReadOnly(true);
    for (const char *name : {"WPToolBtn_Bold", "WPToolBtn_Protected", "WPToolBtn_Paste", "WPToolBtn_Cut",
                             "WPToolBtn_TableCreate", "WPToolBtn_Bullets", "WPToolBtn_TextColor"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    for (const char *name : {"WPToolBtn_Copy", "WPToolBtn_ZoomIn", "WPToolBtn_CBox"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_FALSE(bar.findChild<QComboBox *>(QStringLiteral("WPComboBox_FontName"))->isEnabled());
    editor.setReadOnly(false);
    EXPECT_TRUE(action("WPToolBtn_Bold")->isEnabled());

    bar.commandAction(WPToolBar::SpellCheckCommand)->setEnabled(false);
    bar.setEditor(nullptr);
    for (QAction *a : bar.actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
    bar.setEditor(&editor);
    EXPECT_TRUE(bar.commandAction(WPToolBar::CheckBoxCommand)->isEnabled());
    EXPECT_FALSE(bar.commandAction(WPToolBar::SpellCheckCommand)->isEnabled());
}

// Each command button only emits its command; page number and count are
// hidden until the window shows them.
TEST_F(ToolBarTest, CommandButtonsEmitTheirCommand)
{
    const std::pair<const char *, WPToolBar::Command> commands[] = {
        {"WPToolBtn_CBox", WPToolBar::CheckBoxCommand},
        {"WPToolBtn_Completed", WPToolBar::CompletedCommand},
        {"WPToolBtn_Paragraph", WPToolBar::ParagraphMarksCommand},
        {"WPToolBtn_InsertField", WPToolBar::InsertFieldCommand},
        {"WPToolBtn_SpellCheck", WPToolBar::SpellCheckCommand},
        {"WPToolBtn_PageNumber", WPToolBar::PageNumberCommand},
        {"WPToolBtn_PageCount", WPToolBar::PageCountCommand},
    };
    QSignalSpy triggered(&bar, &WPToolBar::commandTriggered);
    const QByteArray before = document.toRtf();
    for (const auto &[name, command] : commands) {
        EXPECT_EQ(bar.commandAction(command), action(name));
        EXPECT_EQ(action(name)->isVisible(),
                  command != WPToolBar::PageNumberCommand && command != WPToolBar::PageCountCommand)
            << name;
        bar.setCommandVisible(command, true);
        action(name)->trigger();
        ASSERT_EQ(triggered.count(), 1) << name;
        EXPECT_EQ(triggered.takeFirst().at(0).value<WPToolBar::Command>(), command);
    }
    EXPECT_TRUE(action("WPToolBtn_Completed")->isCheckable());
    EXPECT_EQ(document.toRtf(), before);
    bar.setCommandVisible(WPToolBar::PageNumberCommand, false);
    EXPECT_FALSE(action("WPToolBtn_PageNumber")->isVisible());
}

// While a list of the bar has the focus the window keeps its current
// editor: the font size box, and the editor again once it has the focus.
TEST_F(ToolBarTest, KnowsWhenAListHasTheFocus)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(&bar);
    layout->addWidget(&editor);
    // The fixture owns the bar and the editor, not the window.
    const auto release = qScopeGuard([&] {
        bar.setParent(nullptr);
        editor.setParent(nullptr);
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    editor.setFocus();
    EXPECT_FALSE(bar.hasListFocus());
    bar.findChild<QComboBox *>(QStringLiteral("WPComboBox_FontSize"))->setFocus();
    EXPECT_TRUE(bar.hasListFocus());
    editor.setFocus();
    EXPECT_FALSE(bar.hasListFocus());
}

// Zoom steps by ten percent; the font size list applies a picked size to
// the selection.
TEST_F(ToolBarTest, ZoomAndFontSize)
{
    editor.setZoom(100);
    trigger("WPToolBtn_ZoomIn");
    EXPECT_EQ(editor.zoom(), 110);
    trigger("WPToolBtn_ZoomOut");
    trigger("WPToolBtn_ZoomOut");
    EXPECT_EQ(editor.zoom(), 90);

    selectWord(QStringLiteral("Open"));
    auto *size = bar.findChild<QComboBox *>(QStringLiteral("WPComboBox_FontSize"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->itemText(0), QStringLiteral("6"));
    EXPECT_EQ(size->itemText(size->count() - 1), QStringLiteral("72"));
    Q_EMIT size->textActivated(QStringLiteral("24"));
    EXPECT_TRUE(document.toRtf().contains("\\fs48"));
}

} // namespace
