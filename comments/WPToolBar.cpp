/*
 * Implements the formatting tool bar for a RichTextEdit. Private builds every action and list
 * widget once and keeps the actions in a hash by object name. Changes go through edit(), which
 * checks the editor is writable and the selection editable and wraps the change in one undo block,
 * or through track(), which runs the editor's own operations. Both emit documentChanged only when
 * the contents actually changed, then call sync(), which also runs updateEnabled(). setEditor
 * connects the editor's caret, format, selection, zoom and destruction signals and a read-only
 * event filter. The window's commands only emit commandTriggered.
 */
#include "WPToolBar.h"

#include "EditorDialogs.h"
#include "EditorDialogs_p.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <functional>

/*
    Sections: icons, colour lists, the bar's state (Private), building the
    bar, following the editor, the edits.

    The bar never reads its own buttons to learn the text's state: after
    each edit, and whenever the editor's caret, selection or typing format
    changes, sync() sets every button from the document.  sync() runs with
    `syncing` set and the lists' signals blocked, and the edits listen only
    to user signals (QAction::triggered, QComboBox::textActivated), so
    showing a state never applies it back.
*/

namespace {

// Icon edge in pixels; every drawn icon's coordinates below assume a 16-pixel square.
constexpr int IconSize = 16;
// Zoom In and Zoom Out snap to multiples of this step, within MinZoom and MaxZoom.
constexpr int ZoomStep = 10;
constexpr int MinZoom = 10;
constexpr int MaxZoom = 500;

// ---- Icons ---------------------------------------------------------------
// Drawn here so the program carries no image files for them; a desktop
// theme that has an icon of the same meaning wins.

QPixmap blankPixmap()
{
    // A transparent fill, so only the strokes show over the tool bar.
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The painter lives in its own scope so it is finished before the pixmap is copied into the icon.
// A theme icon with themeName, if the theme has one, replaces the drawing.
QIcon drawnIcon(const QString &themeName, const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap = blankPixmap();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        draw(painter);
    }
    const QIcon drawn(pixmap);
    return themeName.isEmpty() ? drawn : QIcon::fromTheme(themeName, drawn);
}

QIcon letterIcon(const QString &themeName, const QString &letters,
                 const std::function<void(QFont &)> &style = {})
{
    return drawnIcon(themeName, [&](QPainter &p) {
        QFont font(QStringLiteral("Serif"));
        // One letter gets 13 px, two get 10 px, three or more get 8 px; for example, "abc" for
        // spelling is drawn at 8 px.
        font.setPixelSize(letters.size() > 2 ? 8 : letters.size() > 1 ? 10 : 13);
        font.setBold(true);
        if (style)
            style(font);
        p.setFont(font);
        p.drawText(QRect(0, 0, IconSize, IconSize), Qt::AlignCenter, letters);
    });
}

// Four lines of text with the given alignment.
QIcon alignIcon(const QString &themeName, Qt::Alignment alignment)
{
    return drawnIcon(themeName, [alignment](QPainter &p) {
        const int widths[] = {14, 9, 14, 7};
        for (int i = 0; i < 4; ++i) {
            int w = alignment == Qt::AlignJustify ? 14 : widths[i];
            int x = alignment == Qt::AlignRight ? 15 - w : alignment == Qt::AlignHCenter ? (16 - w) / 2 : 1;
            p.drawLine(x, 3 + i * 3, x + w, 3 + i * 3);
        }
    });
}

// A small grid; `mark` paints the cells it changes.
QIcon tableIcon(const std::function<void(QPainter &)> &mark = {})
{
    return drawnIcon(QString(), [&](QPainter &p) {
        // Antialiasing is off so the 1-pixel grid lines stay sharp. The mark is painted before the
        // grid so the lines stay on top of the fill.
        p.setRenderHint(QPainter::Antialiasing, false);
        if (mark)
            mark(p);
        p.setPen(QColor(40, 40, 40));
        p.drawRect(1, 2, 13, 11);
        p.drawLine(1, 6, 14, 6);
        p.drawLine(1, 9, 14, 9);
        p.drawLine(5, 2, 5, 13);
        p.drawLine(10, 2, 10, 13);
    });
}

QIcon listIcon(const QString &themeName, bool numbered)
{
    return drawnIcon(themeName, [numbered](QPainter &p) {
        QFont font;
        font.setPixelSize(5);
        p.setFont(font);
        for (int i = 0; i < 3; ++i) {
            const int y = 3 + i * 5;
            // Numbered lists show the digits 1 to 3 before the lines; bullet lists show dots.
            if (numbered)
                p.drawText(QRect(0, y - 3, 5, 6), Qt::AlignCenter, QString::number(i + 1));
            else
                p.drawEllipse(QPointF(2.5, y), 1.3, 1.3);
            p.drawLine(6, y, 15, y);
        }
    });
}

QIcon levelIcon(const QString &themeName, bool deeper)
{
    return drawnIcon(themeName, [deeper](QPainter &p) {
        for (int i = 0; i < 4; ++i)
            p.drawLine(7, 2 + i * 4, 15, 2 + i * 4);
        QPainterPath arrow;
        // The arrow points right (tip at x = 5) for a deeper level and left (tip at x = 1) for a
        // shallower one.
        arrow.moveTo(deeper ? 1 : 5, 5);
        arrow.lineTo(deeper ? 5 : 1, 8);
        arrow.lineTo(deeper ? 1 : 5, 11);
        p.fillPath(arrow, QColor(40, 40, 40));
    });
}

QIcon colourIcon(const QString &letter, const QColor &colour, bool paragraph)
{
    return drawnIcon(QString(), [&](QPainter &p) {
        if (paragraph) {
            // The paragraph icon shows a pilcrow on the colour. With an invalid colour (the "None"
            // choice) the fill is white and the bar under it transparent.
            p.fillRect(QRect(1, 1, 14, 10), colour.isValid() ? colour : Qt::white);
            p.drawText(QRect(0, 0, IconSize, 12), Qt::AlignCenter, QStringLiteral("\u00b6"));
        } else {
            QFont font;
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRect(0, 0, IconSize, 12), Qt::AlignCenter, letter);
        }
        p.fillRect(QRect(1, 12, 14, 3), colour.isValid() ? colour : Qt::transparent);
    });
}

// ---- Colour lists --------------------------------------------------------

// The palette of a colour list: the sixteen colours of the old Windows
// palette; "More..." opens the colour dialog.
const QRgb PaletteColours[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0x808080, 0xc0c0c0, 0xff0000, 0x00ff00, 0xffff00,
                               0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};

// ColourListCount sizes the per-list arrays. The letters and action-name arrays further down are
// indexed by these values, so their order must match.
enum ColourList { TextColourList, BackColourList, ParagraphColourList, ColourListCount };

struct CommandInfo
{
    WPToolBar::Command command;
    const char *name;
    const char *text;
};

// commandIcons in build() is indexed in this table's order, while commands[] is indexed by each
// entry's Command value.
const CommandInfo Commands[] = {
    {WPToolBar::CheckBoxCommand, "WPToolBtn_CBox", QT_TRANSLATE_NOOP("WPToolBar", "Insert/Toggle Checkbox")},
    {WPToolBar::CompletedCommand, "WPToolBtn_Completed",
     QT_TRANSLATE_NOOP("WPToolBar", "Toggle Comment Completed")},
    {WPToolBar::ParagraphMarksCommand, "WPToolBtn_Paragraph",
     QT_TRANSLATE_NOOP("WPToolBar", "Show/Hide Formatting Attributes")},
    {WPToolBar::InsertFieldCommand, "WPToolBtn_InsertField", QT_TRANSLATE_NOOP("WPToolBar", "Insert Tag...")},
    {WPToolBar::SpellCheckCommand, "WPToolBtn_SpellCheck", QT_TRANSLATE_NOOP("WPToolBar", "Check Spelling")},
    {WPToolBar::PageNumberCommand, "WPToolBtn_PageNumber",
     QT_TRANSLATE_NOOP("WPToolBar", "Insert Page Number")},
    {WPToolBar::PageCountCommand, "WPToolBtn_PageCount", QT_TRANSLATE_NOOP("WPToolBar", "Insert Page Count")},
};
constexpr int CommandCount = int(std::size(Commands));

// The first character of the selection, or the typing format at the caret.
QTextCharFormat selectionCharFormat(const QTextCursor &cursor)
{
    // charFormat() reports the character before a position, so the cursor is moved one past
    // selectionStart. Example: for a selection of 10 to 15 it reads at 11, which is the format of
    // character 10.
    if (!cursor.hasSelection())
        return cursor.charFormat();
    QTextCursor first(cursor.document());
    first.setPosition(cursor.selectionStart());
    first.movePosition(QTextCursor::NextCharacter);
    return first.charFormat();
}

// Only these three styles count as bullets; sync() treats any other list style, such as decimal,
// as numbering.
bool isBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare;
}

// QTextEdit tells of setReadOnly() only by an event to itself.
class ReadOnlyWatch : public QObject
{
public:
    ReadOnlyWatch(QObject *parent, std::function<void()> changed)
        : QObject(parent)
        , m_changed(std::move(changed))
    { }

protected:
    // The filter only observes: it returns the base result, so the editor still receives the
    // event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ReadOnlyChange)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

} // namespace

// ---- State -----------------------------------------------------------------

struct WPToolBar::Private
{
    WPToolBar *q = nullptr;
    QPointer<RichTextEdit> editor;
    // Removed in setEditor when the editor changes, so an old editor's signals stop syncing the
    // bar.
    QList<QMetaObject::Connection> editorConnections;
    // Set while sync() writes states to the buttons; the handlers from add() ignore triggers while
    // it is true.
    bool syncing = false;
    ReadOnlyWatch *readOnlyWatch = nullptr;

    // Holds the commands as well, which is why updateEnabled skips them.
    QHash<QString, QAction *> actions;
    // Indexed by Command value.
    QAction *commands[CommandCount] = {};
    // The commands' group is disabled while the bar has no editor; enabling
    // it gives each command back the state the window set.
    QActionGroup *commandGroup = nullptr;

    QFontComboBox *fontName = nullptr;
    QComboBox *fontSize = nullptr;
    QToolButton *colourButtons[ColourListCount] = {};
    QMenu *colourMenus[ColourListCount] = {};
    QColor colours[ColourListCount];
    QList<QWidget *> lists; // every widget hasListFocus() looks at
    QList<QAction *> listActions; // the tool bar actions holding the lists

    // Actions that change the text and so wait for a writable editor.
    QList<QAction *> editing;
    // Table actions that need the caret in a table.
    QList<QAction *> tableOnly;

    // Every action made here is checked against syncing and the editor before its handler runs.
    // With edits true it also lands in `editing`, so it is disabled for a read-only editor.
    QAction *add(const char *name, const QString &text, const QIcon &icon, bool checkable,
                 std::function<void(bool)> handler, bool edits = true)
    {
        auto *action = new QAction(icon, text, q);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(text);
        action->setCheckable(checkable);
        QObject::connect(action, &QAction::triggered, q, [this, handler = std::move(handler)](bool checked) {
            if (!syncing && editor)
                handler(checked);
        });
        q->addAction(action);
        actions.insert(action->objectName(), action);
        if (edits)
            editing.append(action);
        return action;
    }

    void build();
    void buildColourList(ColourList list, const char *name, const QString &text);
    void applyColour(ColourList list, const QColor &colour);
    void sync();
    void updateEnabled();

    // Runs an edit as one undo step; refused (editRefused()) when the
    // selection touches locked text or the editor is read-only.  Emits
    // documentChanged() when the document changed, then shows the result.
    void edit(const std::function<void(QTextCursor &)> &change)
    {
        // A refused edit still calls sync(). That resets a checkable button the user's click
        // toggled, since the document did not change.
        RichTextEdit *e = editor;
        if (!e)
            return;
        if (e->isReadOnly() || !e->canEditSelection()) {
            Q_EMIT e->editRefused();
            sync();
            return;
        }
        // change is captured by reference, which holds because track runs it before returning.
        track([e, &change] {
            QTextCursor cursor = e->textCursor();
            cursor.beginEditBlock();
            change(cursor);
            cursor.endEditBlock();
        });
    }

    // Runs one of the editor's own edits (lock, link, cut, paste): they
    // check the locks, make their one undo step and name it themselves.
    void track(const std::function<void()> &change)
    {
        // The watch is disconnected right after the change, so later document changes cannot write
        // to this local flag.
        bool changed = false;
        const auto watch = QObject::connect(editor->document(), &QTextDocument::contentsChanged, q,
                                            [&changed] { changed = true; });
        change();
        QObject::disconnect(watch);
        if (changed)
            Q_EMIT q->documentChanged();
        // sync() runs even when nothing changed, so the buttons always show the document, not the
        // click.
        sync();
    }

    // With no selection only the editor's typing format changes, which changes no content and so
    // emits no documentChanged.
    void mergeCharFormat(const QTextCharFormat &format)
    {
        edit([this, &format](QTextCursor &cursor) {
            if (cursor.hasSelection())
                cursor.mergeCharFormat(format);
            else
                editor->mergeCurrentCharFormat(format);
        });
    }

    void mergeBlockFormat(const QTextBlockFormat &format)
    {
        edit([&format](QTextCursor &cursor) { cursor.mergeBlockFormat(format); });
    }

    void toggleList(bool on, QTextListFormat::Style style);
    void changeLevel(int step);
    void changeTable(const std::function<void(QTextTable *, QTextCursor &)> &change);
};

void WPToolBar::Private::buildColourList(ColourList list, const char *name, const QString &text)
{
    static const char *const letters[] = {"A", "ab", ""};
    // Starting colours per list: red text, yellow highlight, light grey paragraph. The main button
    // part applies the remembered colour.
    colours[list] = list == TextColourList ? QColor(Qt::red)
        : list == BackColourList           ? QColor(Qt::yellow)
                                           : QColor(Qt::lightGray);
    static const char *const actionNames[] = {"WPToolBtn_TextColor", "WPToolBtn_BackColor",
                                              "WPToolBtn_ParaColor"};
    // The action still sits in the hash and in `editing`, so sync and updateEnabled treat it like
    // any other action.
    QAction *apply = add(actionNames[list], text,
                         colourIcon(QLatin1String(letters[list]), colours[list], list == ParagraphColourList),
                         false, [this, list](bool) { applyColour(list, colours[list]); });
    // add() appended the action to the bar; the button below shows it.
    q->removeAction(apply);

    auto *menu = new QMenu(q);
    menu->setObjectName(QLatin1String(name) + QLatin1String("_Menu"));
    auto *grid = new QWidget(menu);
    auto *layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    // Eight swatches per row: swatch 9 lands in row 1, column 1.
    for (int i = 0; i < int(std::size(PaletteColours)); ++i) {
        const QColor colour(PaletteColours[i]);
        auto *swatch = new QToolButton(grid);
        swatch->setAutoRaise(true);
        swatch->setToolTip(colour.name());
        QPixmap pixmap(14, 14);
        pixmap.fill(colour);
        swatch->setIcon(QIcon(pixmap));
        // The menu is closed explicitly, because a click on a widget inside it does not close it
        // by itself.
        QObject::connect(swatch, &QToolButton::clicked, q, [this, list, colour, menu] {
            menu->close();
            applyColour(list, colour);
        });
        layout->addWidget(swatch, i / 8, i % 8);
    }
    auto *gridAction = new QWidgetAction(menu);
    gridAction->setDefaultWidget(grid);
    menu->addAction(gridAction);
    // Highlight and paragraph colour can be cleared; text colour has no "None".
    if (list != TextColourList) {
        menu->addAction(WPToolBar::tr("None"), q, [this, list] { applyColour(list, QColor()); });
    }
    // The dialog opens on the remembered colour; a cancelled dialog returns an invalid colour and
    // changes nothing.
    menu->addAction(WPToolBar::tr("More..."), q, [this, list, text] {
        const QColor chosen = QColorDialog::getColor(colours[list], q, text);
        if (chosen.isValid())
            applyColour(list, chosen);
    });

    auto *button = new QToolButton(q);
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(apply);
    button->setMenu(menu);
    // The main part of the button applies the current colour, and its arrow opens the palette.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    listActions.append(q->addWidget(button));
    colourButtons[list] = button;
    colourMenus[list] = menu;
    lists.append(button);
}

void WPToolBar::Private::applyColour(ColourList list, const QColor &colour)
{
    if (!editor)
        return;
    // Only a real colour is remembered and redrawn on the button; "None" clears the text without
    // changing what the button applies next.
    if (colour.isValid()) {
        colours[list] = colour;
        QAction *apply = colourButtons[list]->defaultAction();
        static const char *const letters[] = {"A", "ab", ""};
        apply->setIcon(colourIcon(QLatin1String(letters[list]), colour, list == ParagraphColourList));
    }
    const QBrush brush = colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush);
    // Each touched paragraph is set on its own. NoBrush clears the background property instead of
    // storing an empty brush.
    if (list == ParagraphColourList) {
        edit([&brush](QTextCursor &cursor) {
            for (const QTextBlock &block : EditorDialogs::selectedBlocks(cursor)) {
                QTextCursor at(block);
                QTextBlockFormat format = block.blockFormat();
                if (brush.style() == Qt::NoBrush)
                    format.clearBackground();
                else
                    format.setBackground(brush);
                at.setBlockFormat(format);
            }
        });
        return;
    }
    QTextCharFormat format;
    // An invalid colour gives the text black instead of leaving it without a foreground.
    if (list == TextColourList)
        format.setForeground(colour.isValid() ? brush : QBrush(Qt::black));
    else
        format.setBackground(brush);
    mergeCharFormat(format);
}

// ---- Building the bar -------------------------------------------------------

void WPToolBar::Private::build()
{
    const auto tr = [](const char *text) { return WPToolBar::tr(text); };

    fontName = new QFontComboBox(q);
    fontName->setObjectName(QStringLiteral("WPComboBox_FontName"));
    fontName->setToolTip(tr("Font"));
    // textActivated comes only from a user choice, so sync() setting the current font does not
    // apply it back.
    QObject::connect(fontName, &QComboBox::textActivated, q, [this](const QString &family) {
        if (syncing || !editor)
            return;
        QTextCharFormat format;
        format.setFontFamilies({family});
        mergeCharFormat(format);
    });
    listActions.append(q->addWidget(fontName));

    fontSize = new QComboBox(q);
    fontSize->setObjectName(QStringLiteral("WPComboBox_FontSize"));
    fontSize->setToolTip(tr("Font Size"));
    fontSize->setEditable(true);
    fontSize->setInsertPolicy(QComboBox::NoInsert);
    fontSize->setMinimumContentsLength(3);
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        fontSize->addItem(QString::number(size));
    const auto applySize = [this](const QString &text) {
        if (syncing || !editor)
            return;
        bool ok = false;
        const qreal size = text.toDouble(&ok);
        // Sizes from 1 to 1638 points are accepted. Anything else, such as "abc" or "0", only
        // resyncs, which puts the current size back into the box.
        if (!ok || size < 1 || size > 1638) {
            sync();
            return;
        }
        QTextCharFormat format;
        format.setFontPointSize(size);
        mergeCharFormat(format);
    };
    QObject::connect(fontSize, &QComboBox::textActivated, q, applySize);
    // A typed size not in the list: the combo box itself emits nothing.
    QObject::connect(fontSize->lineEdit(), &QLineEdit::returnPressed, q, [this, applySize] {
        if (fontSize->findText(fontSize->currentText()) < 0)
            applySize(fontSize->currentText());
    });
    listActions.append(q->addWidget(fontSize));
    lists << fontName << fontSize;

    buildColourList(TextColourList, "WPComboBox_TextColor", tr("Text Colour"));
    buildColourList(BackColourList, "WPComboBox_BackColor", tr("Highlight Colour"));
    buildColourList(ParagraphColourList, "WPComboBox_ParaColor", tr("Paragraph Colour"));
    q->addSeparator();

    // Character toggles.
    add("WPToolBtn_Bold", tr("Bold"), letterIcon(QStringLiteral("format-text-bold"), QStringLiteral("B")),
        true, [this](bool on) {
            QTextCharFormat format;
            format.setFontWeight(on ? QFont::Bold : QFont::Normal);
            mergeCharFormat(format);
        });
    add("WPToolBtn_Italic", tr("Italic"),
        letterIcon(QStringLiteral("format-text-italic"), QStringLiteral("I"),
                   [](QFont &f) { f.setItalic(true); }),
        true, [this](bool on) {
            QTextCharFormat format;
            format.setFontItalic(on);
            mergeCharFormat(format);
        });
    add("WPToolBtn_Underline", tr("Underline"),
        letterIcon(QStringLiteral("format-text-underline"), QStringLiteral("U"),
                   [](QFont &f) { f.setUnderline(true); }),
        true, [this](bool on) {
            QTextCharFormat format;
            format.setFontUnderline(on);
            // A single underline replaces a double one; off removes both.
            format.setProperty(RichText::DoubleUnderline, false);
            mergeCharFormat(format);
        });
    add("WPToolBtn_Hyperlink", tr("Link To Summary"),
        letterIcon(QString(), QStringLiteral("L"), [](QFont &f) { f.setUnderline(true); }), true,
        [this](bool on) { track([this, on] { editor->setSelectionLinked(on); }); });
    add("WPToolBtn_StrikeOut", tr("Strike Out"),
        letterIcon(QStringLiteral("format-text-strikethrough"), QStringLiteral("S"),
                   [](QFont &f) { f.setStrikeOut(true); }),
        true, [this](bool on) {
            QTextCharFormat format;
            format.setFontStrikeOut(on);
            mergeCharFormat(format);
        });
    add("WPToolBtn_Superscript", tr("Superscript"), letterIcon(QString(), QStringLiteral("x\u00b2")), true,
        [this](bool on) {
            QTextCharFormat format;
            format.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript
                                           : QTextCharFormat::AlignNormal);
            mergeCharFormat(format);
        });
    add("WPToolBtn_Subscript", tr("Subscript"), letterIcon(QString(), QStringLiteral("x\u2082")), true,
        [this](bool on) {
            QTextCharFormat format;
            format.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
            mergeCharFormat(format);
        });
    // Locking is the one change allowed on locked text: it unlocks it.
    add("WPToolBtn_Protected", tr("Lock / Unlock Selected Text"),
        drawnIcon(QString(),
                  [](QPainter &p) {
                      p.drawArc(QRect(4, 1, 8, 9), 0, 180 * 16);
                      p.drawLine(4, 5, 4, 7);
                      p.drawLine(12, 5, 12, 7);
                      p.fillRect(QRect(2, 7, 12, 8), QColor(150, 110, 20));
                  }),
        true, [this](bool on) { track([this, on] { editor->setSelectionProtected(on); }); });
    q->addSeparator();

    // Alignment.
    auto *alignment = new QActionGroup(q);
    alignment->setExclusive(true);
    const struct
    {
        const char *name;
        const char *text;
        const char *theme;
        Qt::Alignment alignment;
    } alignments[] = {
        {"WPToolBtn_AlignLeft", QT_TRANSLATE_NOOP("WPToolBar", "Align Left"), "format-justify-left",
         Qt::AlignLeft},
        {"WPToolBtn_AlignCenter", QT_TRANSLATE_NOOP("WPToolBar", "Centre"), "format-justify-center",
         Qt::AlignHCenter},
        {"WPToolBtn_AlignRight", QT_TRANSLATE_NOOP("WPToolBar", "Align Right"), "format-justify-right",
         Qt::AlignRight},
        {"WPToolBtn_Justify", QT_TRANSLATE_NOOP("WPToolBar", "Justify"), "format-justify-fill",
         Qt::AlignJustify},
    };
    for (const auto &a : alignments) {
        const Qt::Alignment value = a.alignment;
        QAction *action =
            add(a.name, tr(a.text), alignIcon(QLatin1String(a.theme), value), true, [this, value](bool) {
                QTextBlockFormat format;
                format.setAlignment(value);
                mergeBlockFormat(format);
            });
        // Each alignment action carries its Qt::Alignment value as data.
        action->setData(int(value));
        alignment->addAction(action);
    }
    q->addSeparator();

    // Zoom and clipboard.
    add(
        "WPToolBtn_ZoomIn", tr("Zoom In"), letterIcon(QStringLiteral("zoom-in"), QStringLiteral("+")), false,
        [this](bool) { editor->setZoom(qMin(MaxZoom, (editor->zoom() / ZoomStep + 1) * ZoomStep)); }, false);
    add(
        "WPToolBtn_ZoomOut", tr("Zoom Out"), letterIcon(QStringLiteral("zoom-out"), QStringLiteral("\u2212")),
        false,
        [this](bool) {
            // Goes down to the previous multiple of 10, at least 10. Examples: 95 gives (104 / 10)
            // * 10 - 10 = 90, 100 gives 90, and 12 gives 10.
            editor->setZoom(qMax(MinZoom, (editor->zoom() + ZoomStep - 1) / ZoomStep * ZoomStep - ZoomStep));
        },
        false);
    QStyle *style = q->style();
    add("WPToolBtn_Delete", tr("Delete"),
        QIcon::fromTheme(QStringLiteral("edit-delete"), style->standardIcon(QStyle::SP_DialogDiscardButton)),
        false, [this](bool) {
            QTextCursor cursor = editor->textCursor();
            if (!cursor.hasSelection()) {
                // Nothing selected: the character after the caret, as the
                // Delete key.
                if (cursor.atEnd() || !editor->isEditAllowed(cursor.position(), cursor.position() + 1)) {
                    Q_EMIT editor->editRefused();
                    return;
                }
                // The editor's cursor is replaced because edit() reads the selection from the
                // editor, not from this local cursor.
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                editor->setTextCursor(cursor);
            }
            edit([](QTextCursor &c) { c.removeSelectedText(); });
        });
    add(
        "WPToolBtn_Copy", tr("Copy"),
        drawnIcon(QStringLiteral("edit-copy"),
                  [](QPainter &p) {
                      p.setBrush(Qt::white);
                      p.drawRect(1, 1, 9, 11);
                      p.drawRect(5, 4, 9, 11);
                  }),
        false, [this](bool) { editor->copy(); }, false);
    add("WPToolBtn_Cut", tr("Cut"),
        drawnIcon(QStringLiteral("edit-cut"),
                  [](QPainter &p) {
                      p.drawLine(4, 1, 11, 10);
                      p.drawLine(12, 1, 5, 10);
                      p.drawEllipse(QPointF(4, 12.5), 2.5, 2.5);
                      p.drawEllipse(QPointF(12, 12.5), 2.5, 2.5);
                  }),
        false, [this](bool) { track([this] { editor->cut(); }); });
    add("WPToolBtn_Paste", tr("Paste"),
        drawnIcon(QStringLiteral("edit-paste"),
                  [](QPainter &p) {
                      p.setBrush(QColor(200, 160, 90));
                      p.drawRect(2, 2, 11, 13);
                      p.setBrush(Qt::white);
                      p.drawRect(6, 6, 8, 9);
                  }),
        false, [this](bool) { track([this] { editor->paste(); }); });
    q->addSeparator();

    // Tables.
    add("WPToolBtn_TableCreate", tr("Insert Table..."), tableIcon(), false, [this](bool) {
        // The dialog makes its own undo step; the bar only reports a confirmed change.
        if (EditorDialogs::insertTable(editor, q))
            Q_EMIT q->documentChanged();
        sync();
    });
    const QColor markColour(90, 140, 220);
    // Select Table is only in tableOnly, not in editing, so it also works in a read-only editor.
    tableOnly << add(
        "WPToolBtn_TableSelect", tr("Select Table"),
        tableIcon([&](QPainter &p) { p.fillRect(1, 2, 13, 11, markColour); }), false,
        [this](bool) {
            QTextCursor cursor = editor->textCursor();
            if (QTextTable *table = cursor.currentTable()) {
                cursor.setPosition(table->firstPosition());
                cursor.setPosition(table->lastPosition(), QTextCursor::KeepAnchor);
                editor->setTextCursor(cursor);
            }
        },
        false);
    struct TableStep
    {
        const char *name;
        const char *text;
        QRect mark;
        std::function<void(QTextTable *, int, int, int, int)> apply; // table, row, column, rows, columns
    };
    const TableStep steps[] = {
        {"WPToolBtn_RowAbove", QT_TRANSLATE_NOOP("WPToolBar", "Insert Row Above"), QRect(1, 2, 13, 4),
         [](QTextTable *t, int row, int, int, int) { t->insertRows(row, 1); }},
        {"WPToolBtn_RowBelow", QT_TRANSLATE_NOOP("WPToolBar", "Insert Row Below"), QRect(1, 9, 13, 4),
         [](QTextTable *t, int row, int, int rows, int) { t->insertRows(row + rows, 1); }},
        {"WPToolBtn_ColumnLeft", QT_TRANSLATE_NOOP("WPToolBar", "Insert Column Left"), QRect(1, 2, 4, 11),
         [](QTextTable *t, int, int column, int, int) { t->insertColumns(column, 1); }},
        {"WPToolBtn_ColumnRight", QT_TRANSLATE_NOOP("WPToolBar", "Insert Column Right"), QRect(10, 2, 4, 11),
         [](QTextTable *t, int, int column, int, int columns) { t->insertColumns(column + columns, 1); }},
        {"WPToolBtn_DeleteRow", QT_TRANSLATE_NOOP("WPToolBar", "Delete Row"), QRect(1, 6, 13, 3),
         [](QTextTable *t, int row, int, int rows, int) { t->removeRows(row, rows); }},
        {"WPToolBtn_DeleteColumn", QT_TRANSLATE_NOOP("WPToolBar", "Delete Column"), QRect(5, 2, 5, 11),
         [](QTextTable *t, int, int column, int, int columns) { t->removeColumns(column, columns); }},
    };
    for (const TableStep &step : steps) {
        const auto apply = step.apply;
        const QRect mark = step.mark;
        tableOnly << add(step.name, tr(step.text),
                         tableIcon([&](QPainter &p) { p.fillRect(mark, markColour); }), false,
                         [this, apply](bool) {
                             changeTable([apply](QTextTable *table, QTextCursor &cursor) {
                                 int row = 0, rows = 0, column = 0, columns = 0;
                                 cursor.selectedTableCells(&row, &rows, &column, &columns);
                                 // The caret's cell counts with its spans, so Delete Row on a cell
                                 // spanning two rows removes both rows.
                                 if (rows <= 0) { // no cells selected: the caret's cell
                                     const QTextTableCell cell = table->cellAt(cursor);
                                     row = cell.row();
                                     column = cell.column();
                                     rows = cell.rowSpan();
                                     columns = cell.columnSpan();
                                 }
                                 apply(table, row, column, rows, columns);
                             });
                         });
    }
    tableOnly << add("WPToolBtn_SplitCell", tr("Split Cell"),
                     tableIcon([&](QPainter &p) { p.fillRect(5, 6, 5, 3, markColour); }), false,
                     [this](bool) {
                         changeTable([](QTextTable *table, QTextCursor &cursor) {
                             const QTextTableCell cell = table->cellAt(cursor);
                             // The caret's cell is split back to single rows and columns.
                             table->splitCell(cell.row(), cell.column(), 1, 1);
                         });
                     });
    tableOnly << add(
        "WPToolBtn_MergeCells", tr("Combine Cells"),
        tableIcon([&](QPainter &p) { p.fillRect(1, 6, 13, 3, markColour); }), false, [this](bool) {
            // Merges the cells the cursor's selection covers.
            changeTable([](QTextTable *table, QTextCursor &cursor) { table->mergeCells(cursor); });
        });
    tableOnly << add(
        "WPToolBtn_CellBorders", tr("Table Borders"),
        drawnIcon(QString(),
                  [](QPainter &p) {
                      p.setPen(QPen(QColor(40, 40, 40), 2));
                      p.drawRect(2, 2, 12, 12);
                      p.setPen(QPen(QColor(40, 40, 40), 1, Qt::DotLine));
                      p.drawLine(8, 2, 8, 14);
                      p.drawLine(2, 8, 14, 8);
                  }),
        true, [this](bool on) {
            // The change runs in edit(), so all the cell borders change in one undo step.
            changeTable([on](QTextTable *table, QTextCursor &) { EditorDialogs::setCellBorders(table, on); });
        });
    q->addSeparator();

    // Lists and paragraphs.
    add("WPToolBtn_Bullets", tr("Bullets"), listIcon(QStringLiteral("format-list-unordered"), false), true,
        [this](bool on) { toggleList(on, QTextListFormat::ListDisc); });
    add("WPToolBtn_Numbering", tr("Numbering"), listIcon(QStringLiteral("format-list-ordered"), true), true,
        [this](bool on) { toggleList(on, QTextListFormat::ListDecimal); });
    add("WPToolBtn_NextLevel", tr("Next Outline Level"),
        levelIcon(QStringLiteral("format-indent-more"), true), false, [this](bool) { changeLevel(1); });
    add("WPToolBtn_PriorLevel", tr("Prior Outline Level"),
        levelIcon(QStringLiteral("format-indent-less"), false), false, [this](bool) { changeLevel(-1); });
    add("WPToolBtn_KeepTogether", tr("Keep Paragraph Together"),
        drawnIcon(QString(),
                  [](QPainter &p) {
                      for (int i = 0; i < 3; ++i)
                          p.drawLine(5, 4 + i * 4, 15, 4 + i * 4);
                      p.drawLine(2, 3, 2, 13);
                      p.drawLine(2, 3, 4, 3);
                      p.drawLine(2, 13, 4, 13);
                  }),
        true, [this](bool on) {
            edit([on](QTextCursor &cursor) {
                // Every touched paragraph gets the same setting, whatever it had before.
                for (const QTextBlock &block : EditorDialogs::selectedBlocks(cursor)) {
                    QTextBlockFormat format = block.blockFormat();
                    RichText::setKeepLinesTogether(format, on);
                    QTextCursor(block).setBlockFormat(format);
                }
            });
        });
    q->addSeparator();

    // The window's commands.
    const QIcon commandIcons[CommandCount] = {
        drawnIcon(QString(),
                  [](QPainter &p) {
                      p.drawRect(2, 2, 11, 11);
                      p.drawLine(4, 8, 7, 11);
                      p.drawLine(7, 11, 12, 4);
                  }),
        letterIcon(QString(), QStringLiteral("\u2713")),
        letterIcon(QString(), QStringLiteral("\u00b6")),
        letterIcon(QString(), QStringLiteral("{ }")),
        letterIcon(QStringLiteral("tools-check-spelling"), QStringLiteral("abc"),
                   [](QFont &f) { f.setUnderline(true); }),
        letterIcon(QString(), QStringLiteral("#")),
        letterIcon(QString(), QStringLiteral("##")),
    };
    // The window's commands are not edits of the bar: they only signal,
    // and the window enables them.
    commandGroup = new QActionGroup(q);
    // No exclusion: the group only enables and disables the commands as a whole, and each command
    // keeps its own checked state.
    commandGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (int i = 0; i < CommandCount; ++i) {
        const Command command = Commands[i].command;
        auto *action = new QAction(commandIcons[i], tr(Commands[i].text), q);
        action->setObjectName(QLatin1String(Commands[i].name));
        action->setToolTip(action->text());
        // Only these two commands show an on/off state.
        action->setCheckable(command == CompletedCommand || command == ParagraphMarksCommand);
        QObject::connect(action, &QAction::triggered, q,
                         [this, command] { Q_EMIT q->commandTriggered(command); });
        q->addAction(action);
        actions.insert(action->objectName(), action);
        commands[command] = action;
        commandGroup->addAction(action);
    }
    // Page number and page count start hidden; setCommandVisible shows them.
    commands[PageNumberCommand]->setVisible(false);
    commands[PageCountCommand]->setVisible(false);
}

// ---- Following the editor ---------------------------------------------------

void WPToolBar::Private::sync()
{
    // Runs before the editor check, so with no editor every action is disabled.
    updateEnabled();
    if (!editor)
        return;
    // syncing is put back to its old value on every return from here.
    const QScopedValueRollback<bool> guard(syncing, true);
    const QTextCursor cursor = editor->textCursor();
    const QTextCharFormat format = selectionCharFormat(cursor);
    const QTextBlockFormat block = cursor.blockFormat();

    const auto check = [this](const char *name, bool on) {
        actions.value(QLatin1String(name))->setChecked(on);
    };
    // Bold counts from DemiBold upwards, so semi-bold text also shows the button pressed.
    check("WPToolBtn_Bold", format.fontWeight() >= QFont::DemiBold);
    check("WPToolBtn_Italic", format.fontItalic());
    check("WPToolBtn_Underline", format.fontUnderline() || format.boolProperty(RichText::DoubleUnderline));
    check("WPToolBtn_Hyperlink", format.boolProperty(RichText::LinkedText));
    check("WPToolBtn_StrikeOut", format.fontStrikeOut());
    check("WPToolBtn_Superscript", format.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    check("WPToolBtn_Subscript", format.verticalAlignment() == QTextCharFormat::AlignSubScript);
    check("WPToolBtn_Protected", format.boolProperty(RichText::ProtectedText));

    // Vertical flags and AlignAbsolute are masked off, so AlignLeft|AlignAbsolute still reads as
    // left. Any other value, including the default, checks Align Left. The exclusive group
    // unchecks the other three.
    const Qt::Alignment horizontal = block.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    const char *alignName = horizontal == Qt::AlignHCenter ? "WPToolBtn_AlignCenter"
        : horizontal == Qt::AlignRight                     ? "WPToolBtn_AlignRight"
        : horizontal == Qt::AlignJustify                   ? "WPToolBtn_Justify"
                                                           : "WPToolBtn_AlignLeft";
    check(alignName, true);

    const QTextList *list = cursor.currentList();
    // Outside a list both buttons are unchecked; inside one, exactly one of them is checked.
    check("WPToolBtn_Bullets", list && isBulletStyle(list->format().style()));
    check("WPToolBtn_Numbering", list && !isBulletStyle(list->format().style()));
    check("WPToolBtn_KeepTogether", RichText::keepLinesTogether(block));
    const QTextTable *table = cursor.currentTable();
    // The borders button reflects only the caret's cell.
    check("WPToolBtn_CellBorders", table && EditorDialogs::hasCellBorders(table->cellAt(cursor)));

    // The blockers keep the combo boxes' index and text signals quiet while they are set.
    const QSignalBlocker nameBlocker(fontName);
    const QSignalBlocker sizeBlocker(fontSize);
    const QFont font = format.font();
    const QStringList families = format.fontFamilies().toStringList();
    // Text with no family of its own shows the document's default family.
    const QString family =
        !families.isEmpty() ? families.first() : editor->document()->defaultFont().family();
    fontName->setCurrentFont(QFont(family));
    const qreal points = format.hasProperty(QTextFormat::FontPointSize)
        ? format.fontPointSize()
        : editor->document()->defaultFont().pointSizeF();
    // A default font sized in pixels gives a point size of -1, and then 12 is shown.
    fontSize->setEditText(QString::number(points > 0 ? points : 12));
}

void WPToolBar::Private::updateEnabled()
{
    RichTextEdit *e = editor;
    const bool writable = e && !e->isReadOnly();
    const QTextCursor cursor = e ? e->textCursor() : QTextCursor();
    const bool inTable = e && cursor.currentTable();
    for (QAction *action : std::as_const(actions)) {
        // The commands are left to commandGroup, which the window's own enabling works with.
        if (std::find(std::begin(commands), std::end(commands), action) != std::end(commands))
            continue;
        // Non-edit actions need any editor, edits a writable one, and table actions also need the
        // caret in a table. Example: Split Cell in a read-only editor is disabled, while Select
        // Table is enabled there.
        bool on = e != nullptr;
        if (editing.contains(action))
            on = writable;
        if (tableOnly.contains(action))
            on = on && inTable;
        action->setEnabled(on);
    }
    // The font boxes and colour buttons change text, so they follow writability.
    for (QAction *listAction : std::as_const(listActions))
        listAction->setEnabled(writable);
    if (e) {
        // These settings override the loop above: zoom stops at its limits, Copy needs a
        // selection, and Cut needs a selection in a writable editor.
        actions.value(QStringLiteral("WPToolBtn_ZoomIn"))->setEnabled(e->zoom() < MaxZoom);
        actions.value(QStringLiteral("WPToolBtn_ZoomOut"))->setEnabled(e->zoom() > MinZoom);
        actions.value(QStringLiteral("WPToolBtn_Copy"))->setEnabled(cursor.hasSelection());
        actions.value(QStringLiteral("WPToolBtn_Cut"))->setEnabled(writable && cursor.hasSelection());
    }

    commandGroup->setEnabled(e != nullptr);
}

// ---- The edits ----------------------------------------------------------------

void WPToolBar::Private::toggleList(bool on, QTextListFormat::Style style)
{
    edit([on, style](QTextCursor &cursor) {
        const QList<QTextBlock> blocks = EditorDialogs::selectedBlocks(cursor);
        // Switching a list off takes each touched paragraph out of its list and leaves it as a
        // plain paragraph.
        if (!on) {
            for (const QTextBlock &block : blocks) {
                if (QTextList *list = block.textList())
                    list->remove(block);
            }
            return;
        }
        // Items of a list of the other kind change their list's style;
        // other paragraphs become one new list.
        if (QTextList *list = cursor.currentList()) {
            QTextListFormat format = list->format();
            format.setStyle(style);
            list->setFormat(format);
            return;
        }
        QTextListFormat format;
        format.setStyle(style);
        // A new list starts at indent 1 and level 0; changeLevel builds on both values.
        format.setIndent(1);
        format.setProperty(RichText::ListLevel, 0);
        cursor.createList(format);
    });
}

void WPToolBar::Private::changeLevel(int step)
{
    edit([step](QTextCursor &cursor) {
        const QList<QTextBlock> blocks = EditorDialogs::selectedBlocks(cursor);
        // The first touched paragraph decides whether all of them are indented as plain paragraphs
        // or moved as list items.
        QTextList *list = blocks.first().textList();
        if (!list) {
            for (const QTextBlock &block : blocks) {
                QTextBlockFormat format = block.blockFormat();
                // Plain indentation never goes below 0.
                format.setIndent(qMax(0, format.indent() + step));
                QTextCursor(block).setBlockFormat(format);
            }
            return;
        }
        // A list item moves to a new list one level deeper or shallower;
        // the first level does not go further out.
        QTextListFormat format = list->format();
        // Example: an item at indent 1 moved one level out gives 0 and is left unchanged. The
        // ListLevel property is kept within 0 to 8.
        const int indent = format.indent() + step;
        if (indent < 1)
            return;
        format.setIndent(indent);
        format.setProperty(RichText::ListLevel, qBound(0, format.intProperty(RichText::ListLevel) + step, 8));
        cursor.createList(format);
    });
}

void WPToolBar::Private::changeTable(const std::function<void(QTextTable *, QTextCursor &)> &change)
{
    RichTextEdit *e = editor;
    // Outside a table no table action does anything.
    QTextTable *table = e ? e->textCursor().currentTable() : nullptr;
    if (!table)
        return;
    // A table change touches whole rows or columns: none of the table may
    // hold locked text.
    if (!e->isEditAllowed(table->firstPosition(), table->lastPosition())) {
        Q_EMIT e->editRefused();
        sync();
        return;
    }
    // The table found above is handed to the change, which then works on the edit's cursor.
    edit([table, &change](QTextCursor &cursor) { change(table, cursor); });
}

// ---- WPToolBar ----------------------------------------------------------------

WPToolBar::WPToolBar(QWidget *parent)
    : QToolBar(parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("WPToolBar"));
    setWindowTitle(tr("Formatting"));
    setIconSize(QSize(IconSize, IconSize));
    d->q = this;
    // The watch exists before any editor; setEditor installs it on each new editor and removes it
    // from the old one.
    d->readOnlyWatch = new ReadOnlyWatch(this, [this] { d->sync(); });
    d->build();
    // Syncs once at construction, so the bar starts with everything disabled until an editor is
    // set.
    d->sync();
}

WPToolBar::~WPToolBar()
{
    // Disconnects from an editor that is still alive and removes the watch from it.
    setEditor(nullptr);
}

void WPToolBar::setEditor(RichTextEdit *editor)
{
    // editor is a QPointer: after the editor is destroyed it reads null while the old connections
    // still exist. That case falls through so they get disconnected.
    if (editor == d->editor && (editor || d->editorConnections.isEmpty())) {
        d->sync();
        return;
    }
    for (const QMetaObject::Connection &connection : std::as_const(d->editorConnections))
        disconnect(connection);
    d->editorConnections.clear();
    // The filter is removed only from an editor that still exists.
    if (d->editor)
        d->editor->removeEventFilter(d->readOnlyWatch);
    d->editor = editor;
    if (editor) {
        const auto follow = [this] { d->sync(); };
        d->editorConnections = {
            connect(editor, &QTextEdit::cursorPositionChanged, this, follow),
            connect(editor, &QTextEdit::currentCharFormatChanged, this, follow),
            connect(editor, &QTextEdit::selectionChanged, this, follow),
            connect(editor, &RichTextEdit::zoomChanged, this, follow),
            connect(editor, &QObject::destroyed, this, [this] { setEditor(nullptr); }),
        };
        editor->installEventFilter(d->readOnlyWatch);
    }
    d->sync();
}

RichTextEdit *WPToolBar::editor() const
{
    return d->editor;
}

QAction *WPToolBar::action(const QString &name) const
{
    return d->actions.value(name);
}

QAction *WPToolBar::commandAction(Command command) const
{
    // An out-of-range command gives null instead of reading past the array.
    return command >= 0 && command < CommandCount ? d->commands[command] : nullptr;
}

void WPToolBar::setCommandVisible(Command command, bool visible)
{
    if (QAction *action = commandAction(command))
        action->setVisible(visible);
}

bool WPToolBar::hasListFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    for (const QWidget *list : std::as_const(d->lists)) {
        if (focus && (focus == list || list->isAncestorOf(focus)))
            return true;
    }
    // While a font drop-down or a colour menu is open, the focus widget need not be one of the
    // lists, so the popups are checked separately.
    if (d->fontName->view()->isVisible() || d->fontSize->view()->isVisible())
        return true;
    return std::any_of(std::begin(d->colourMenus), std::end(d->colourMenus),
                       [](const QMenu *menu) { return menu->isVisible(); });
}
