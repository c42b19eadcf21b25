/*
 * Dialogs that change the current comment editor's formatting: paragraph properties, paragraph
 * borders and inserting a table, plus helpers for table cell borders and for the blocks a
 * selection covers. Each dialog first checks with canChange that the editor takes edits, then
 * fills its controls from the format of the caret's block and runs modally. Once accepted, it
 * writes the result through applyToBlocks, so every block of the selection changes in one undo
 * step. Values are converted between document units, inches, points and twips with the constants
 * below. Borders are kept as string block properties that Border reads and writes.
 */
#include "EditorDialogs.h"
#include "EditorDialogs_p.h"

#include "DialogButtons.h"
#include "RichTextEdit.h"
#include "RichTextFormat.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

/*
    Units.  QTextDocument measures in units of 1/96 inch (15 twips, see
    RichText::twipsToUnits()); the dialogs show indents and tab stops in
    inches and spacing and border widths in points, as the word processors
    the comments come from do.
*/

namespace {

// A point is 1/72 inch, so one point is 96/72 = 4/3 units; 12 pt of spacing is stored as 16 units.
constexpr qreal UnitsPerInch = 96.0;
constexpr qreal UnitsPerPoint = 96.0 / 72.0;
// Border widths and spaces are stored in twips, so the default width of 10 twips shows as 0.5 pt.
constexpr int TwipsPerPoint = 20;

// The editor accepts a change at its caret or selection.
bool canChange(const RichTextEdit *editor)
{
    // A null editor gives false before any member is called, so callers may pass whatever editor
    // is current.
    return editor && !editor->isReadOnly() && editor->canEditSelection();
}

// Range and decimals are set before the value, so the start value is clamped and rounded to what
// the box can show; a 25 inch indent shows as 20.
QDoubleSpinBox *spinBox(const char *name, qreal minimum, qreal maximum, qreal step, int decimals,
                        const QString &suffix, qreal value, QWidget *parent)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setValue(value);
    return spin;
}

// Gives every block of the selection its changed format as one undo step.
// True when a block changed.
bool applyToBlocks(RichTextEdit *editor, const std::function<void(QTextBlockFormat &)> &change)
{
    // The per-block edits use their own cursors, but they run inside the document edit block
    // opened here, so the whole dialog result is one undo step.
    QTextCursor cursor = editor->textCursor();
    bool changed = false;
    cursor.beginEditBlock();
    for (const QTextBlock &block : EditorDialogs::selectedBlocks(cursor)) {
        QTextBlockFormat format = block.blockFormat();
        const QTextBlockFormat before = format;
        change(format);
        // Blocks whose format came out equal are not rewritten and do not count, so the result is
        // false when nothing changed in any block.
        if (format != before) {
            QTextCursor(block).setBlockFormat(format);
            changed = true;
        }
    }
    cursor.endEditBlock();
    return changed;
}

// ---- Paragraph properties ----------------------------------------------------

enum LineSpacing {
    // The order is that of the line spacing combo box in paragraphProperties, so a combo index
    // converts directly; AtLeastSpacing and the later kinds take a value.
    SingleSpacing,
    OneAndHalfSpacing,
    DoubleSpacing,
    AtLeastSpacing,
    ExactSpacing,
    MultipleSpacing
};

// Maps a block's line height to the dialog's kind and value. Proportional heights are percentages:
// 150 gives OneAndHalfSpacing, 120 gives MultipleSpacing with 1.2. Minimum and fixed heights are
// units shown as points, so 16 units gives 12. With no line height type the block counts as single
// with value 1.
LineSpacing lineSpacing(const QTextBlockFormat &format, qreal *value)
{
    const qreal height = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        *value = height / 100.0;
        return qFuzzyCompare(height, 100.0) ? SingleSpacing
            : qFuzzyCompare(height, 150.0)  ? OneAndHalfSpacing
            : qFuzzyCompare(height, 200.0)  ? DoubleSpacing
                                            : MultipleSpacing;
    case QTextBlockFormat::MinimumHeight:
        *value = height / UnitsPerPoint;
        return AtLeastSpacing;
    case QTextBlockFormat::FixedHeight:
        *value = height / UnitsPerPoint;
        return ExactSpacing;
    default:
        *value = 1;
        return SingleSpacing;
    }
}

// The inverse of lineSpacing. Single clears both properties so the block falls back to the default
// height; the value is used only for the at-least, exact and multiple kinds, where 1.2 times
// becomes 120 percent and 12 pt becomes 16 units.
void setLineSpacing(QTextBlockFormat &format, LineSpacing spacing, qreal value)
{
    switch (spacing) {
    case SingleSpacing:
        format.clearProperty(QTextFormat::LineHeight);
        format.clearProperty(QTextFormat::LineHeightType);
        break;
    case OneAndHalfSpacing:
        format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        break;
    case DoubleSpacing:
        format.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        break;
    case AtLeastSpacing:
        format.setLineHeight(value * UnitsPerPoint, QTextBlockFormat::MinimumHeight);
        break;
    case ExactSpacing:
        format.setLineHeight(value * UnitsPerPoint, QTextBlockFormat::FixedHeight);
        break;
    case MultipleSpacing:
        format.setLineHeight(value * 100, QTextBlockFormat::ProportionalHeight);
        break;
    }
}

// Tab stops in inches, with the leader of each kept by position.
struct TabStops
{
    // Both lists have one entry per tab stop, at the same index.
    QList<qreal> inches;
    QList<int> leaders;
};

// The leaders are a list property parallel to the block's tab positions; a stop without an entry
// there gets NoLeader, so the two lists always come out the same length.
TabStops tabStops(const QTextBlockFormat &format)
{
    TabStops stops;
    const QList<int> leaders = format.property(RichText::TabLeaders).value<QList<int>>();
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    for (int i = 0; i < tabs.size(); ++i) {
        stops.inches.append(tabs[i].position / UnitsPerInch);
        stops.leaders.append(i < leaders.size() ? leaders[i] : int(RichText::NoLeader));
    }
    return stops;
}

// Replaces the stops of a block: kept positions keep their type and leader,
// new ones are left tabs without leader.
void setTabStops(QTextBlockFormat &format, QList<qreal> inches)
{
    // Stops are sorted so the block's tabs are written in ascending order, whatever order the list
    // had.
    std::sort(inches.begin(), inches.end());
    const QList<QTextOption::Tab> old = format.tabPositions();
    const QList<int> oldLeaders = format.property(RichText::TabLeaders).value<QList<int>>();
    QList<QTextOption::Tab> tabs;
    QList<int> leaders;
    bool anyLeader = false;
    for (qreal inch : std::as_const(inches)) {
        QTextOption::Tab tab(inch * UnitsPerInch, QTextOption::LeftTab);
        int leader = RichText::NoLeader;
        for (int i = 0; i < old.size(); ++i) {
            // Half a unit of tolerance lets a position read back from its three-decimal text find
            // its old tab: 1.000 in is 96 units exactly, and rounding to three decimals moves a
            // stop by at most 0.05 units. A match copies the old tab, so its type and delimiter
            // survive.
            if (qAbs(old[i].position - tab.position) < 0.5) {
                tab = old[i];
                leader = i < oldLeaders.size() ? oldLeaders[i] : int(RichText::NoLeader);
            }
        }
        tabs.append(tab);
        leaders.append(leader);
        anyLeader = anyLeader || leader != RichText::NoLeader;
    }
    format.setTabPositions(tabs);
    // The leader list is stored only when some stop has a leader, so blocks without leaders carry
    // no such property.
    if (anyLeader)
        format.setProperty(RichText::TabLeaders, QVariant::fromValue(leaders));
    else
        format.clearProperty(RichText::TabLeaders);
}

// ---- Borders ------------------------------------------------------------------

// One side of a paragraph border, as RichText::BorderTop etc. hold it:
// "style;width;colour[;space]", width and space in twips.
struct Border
{
    // The defaults stand for any field that is missing or unreadable: a single line half a point
    // wide, black, with no space to the text.
    QString style = QStringLiteral("brdrs");
    int width = 10;
    QColor colour = Qt::black;
    int space = 0;

    // Each field is checked on its own; an empty, non-numeric or negative field keeps its default.
    // "brdrdb;30" gives a double line of 30 twips (1.5 pt), black, with no space.
    static Border parse(const QString &text)
    {
        Border b;
        const QStringList fields = text.split(QLatin1Char(';'));
        if (!fields.value(0).isEmpty())
            b.style = fields.value(0);
        bool ok = false;
        if (const int width = fields.value(1).toInt(&ok); ok && width >= 0)
            b.width = width;
        if (const QColor colour(fields.value(2)); colour.isValid())
            b.colour = colour;
        if (const int space = fields.value(3).toInt(&ok); ok && space >= 0)
            b.space = space;
        return b;
    }

    // The colour is written by name, and an invalid colour writes an empty field that parse reads
    // back as black; the space field is written only when positive, as in "brdrs;10;#000000".
    QString toString() const
    {
        QString text = style + QLatin1Char(';') + QString::number(width) + QLatin1Char(';')
            + (colour.isValid() ? colour.name() : QString());
        if (space > 0)
            text += QLatin1Char(';') + QString::number(space);
        return text;
    }
};

// The same order as the side check boxes of paragraphBorders; the first side present also gives
// that dialog its starting line.
const int BorderSides[] = {RichText::BorderTop, RichText::BorderBottom, RichText::BorderLeft,
                           RichText::BorderRight};

// The word is what the border property stores and the combo box item's data; the text is marked
// for translation here and translated when the combo box is filled.
const struct
{
    const char *word;
    const char *text;
} BorderStyles[] = {
    {"brdrs", QT_TRANSLATE_NOOP("EditorDialogs", "Single")},
    {"brdrth", QT_TRANSLATE_NOOP("EditorDialogs", "Thick")},
    {"brdrdb", QT_TRANSLATE_NOOP("EditorDialogs", "Double")},
    {"brdrdot", QT_TRANSLATE_NOOP("EditorDialogs", "Dotted")},
    {"brdrdash", QT_TRANSLATE_NOOP("EditorDialogs", "Dashed")},
};

// Uses the same context as the QT_TRANSLATE_NOOP entries above, so the style names and the dialog
// texts share one translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("EditorDialogs", text);
}

// The colour is also kept in the button's "colour" property, from which the border dialog starts
// its colour dialog and reads the chosen line colour.
void setButtonColour(QPushButton *button, const QColor &colour)
{
    QPixmap swatch(32, 12);
    swatch.fill(colour);
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
    button->setProperty("colour", colour);
}

QDialogButtonBox *addButtons(QDialog *dialog, QBoxLayout *layout)
{
    // Only acceptance is connected here; exec() in the callers returns QDialog::Accepted through
    // it.
    QDialogButtonBox *buttons = okCancelHelpButtons(dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return buttons;
}

} // namespace

namespace EditorDialogs {

// The blocks from the selection's start to its end, or just the caret's block without a selection.
// A selection that ends exactly at the start of a block includes that block, because findBlock
// gives the block starting at that position.
QList<QTextBlock> selectedBlocks(const QTextCursor &cursor)
{
    QList<QTextBlock> blocks;
    const QTextDocument *doc = cursor.document();
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        blocks.append(b);
        if (b == last)
            break;
    }
    return blocks;
}

// On draws each cell with a solid black line one unit wide; off sets width 0, style none and an
// empty brush.
void setCellBorders(QTextTable *table, bool on)
{
    const qreal width = on ? 1 : 0;
    const QTextFrameFormat::BorderStyle style =
        on ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None;
    const QBrush brush = on ? QBrush(Qt::black) : QBrush();
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            // cellAt gives a spanning cell's top-left row and column for every position it covers,
            // so this check formats each cell once.
            if (cell.row() != row || cell.column() != column)
                continue; // a merged cell, done at its first row and column
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            format.setBorder(width);
            format.setBorderStyle(style);
            format.setBorderBrush(brush);
            cell.setFormat(format);
        }
    }
}

// True when any one of the four sides has a positive width and a style other than none.
bool hasCellBorders(const QTextTableCell &cell)
{
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    const auto drawn = [](qreal width, QTextFrameFormat::BorderStyle style) {
        return width > 0 && style != QTextFrameFormat::BorderStyle_None;
    };
    return drawn(format.topBorder(), format.topBorderStyle())
        || drawn(format.bottomBorder(), format.bottomBorderStyle())
        || drawn(format.leftBorder(), format.leftBorderStyle())
        || drawn(format.rightBorder(), format.rightBorderStyle());
}

// Returns false when the editor refuses edits, the dialog is cancelled or no block changed. The
// controls show the format of the block at the caret, even when the selection spans several
// paragraphs.
bool paragraphProperties(RichTextEdit *editor, QWidget *parent)
{
    if (!canChange(editor))
        return false;
    const QTextBlockFormat current = editor->textCursor().blockFormat();

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ParagraphPropertiesDialog"));
    dialog.setWindowTitle(tr("Paragraph"));
    auto *layout = new QVBoxLayout(&dialog);

    auto *indents = new QGroupBox(tr("Indents"), &dialog);
    auto *indentForm = new QFormLayout(indents);
    const QString inches = tr(" in");
    const QString points = tr(" pt");
    QDoubleSpinBox *left =
        spinBox("WPSpin_LeftIndent", 0, 20, 0.1, 3, inches, current.leftMargin() / UnitsPerInch, indents);
    QDoubleSpinBox *right =
        spinBox("WPSpin_RightIndent", 0, 20, 0.1, 3, inches, current.rightMargin() / UnitsPerInch, indents);
    // The first line indent may go negative, down to -20 in, for a hanging indent.
    QDoubleSpinBox *first =
        spinBox("WPSpin_FirstIndent", -20, 20, 0.1, 3, inches, current.textIndent() / UnitsPerInch, indents);
    indentForm->addRow(tr("&Left:"), left);
    indentForm->addRow(tr("&Right:"), right);
    indentForm->addRow(tr("&First line:"), first);
    layout->addWidget(indents);

    auto *spacing = new QGroupBox(tr("Spacing"), &dialog);
    auto *spacingForm = new QFormLayout(spacing);
    QDoubleSpinBox *before =
        spinBox("WPSpin_SpaceBefore", 0, 1584, 1, 1, points, current.topMargin() / UnitsPerPoint, spacing);
    QDoubleSpinBox *after =
        spinBox("WPSpin_SpaceAfter", 0, 1584, 1, 1, points, current.bottomMargin() / UnitsPerPoint, spacing);
    // Filled by lineSpacing along with lineKind, whose value is also the combo box index.
    qreal lineValue = 1;
    const LineSpacing lineKind = lineSpacing(current, &lineValue);
    auto *line = new QComboBox(spacing);
    line->setObjectName(QStringLiteral("WPCombo_LineSpacing"));
    line->addItems(
        {tr("Single"), tr("1.5 Lines"), tr("Double"), tr("At Least"), tr("Exactly"), tr("Multiple")});
    line->setCurrentIndex(lineKind);
    QDoubleSpinBox *lineAt = spinBox("WPSpin_LineSpacing", 0.25, 1584, 0.5, 2, QString(), lineValue, spacing);
    // The value box works only for the kinds that take a value; it shows points except for
    // Multiple, which is a factor. Called once for the starting kind and again on every change of
    // kind.
    const auto showLineUnit = [line, lineAt, points] {
        const int kind = line->currentIndex();
        lineAt->setEnabled(kind >= AtLeastSpacing);
        lineAt->setSuffix(kind == MultipleSpacing ? QString() : points);
    };
    showLineUnit();
    QObject::connect(line, &QComboBox::currentIndexChanged, &dialog, showLineUnit);
    auto *lineRow = new QHBoxLayout;
    lineRow->addWidget(line);
    lineRow->addWidget(lineAt);
    spacingForm->addRow(tr("&Before:"), before);
    spacingForm->addRow(tr("&After:"), after);
    // A row of two boxes gets no buddy of its own: the label names the first.
    auto *lineLabel = new QLabel(tr("Line &spacing:"), spacing);
    lineLabel->setBuddy(line);
    spacingForm->addRow(lineLabel, lineRow);
    layout->addWidget(spacing);

    auto *alignment = new QComboBox(&dialog);
    alignment->setObjectName(QStringLiteral("WPCombo_Alignment"));
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    alignment->addItems({tr("Left"), tr("Centred"), tr("Right"), tr("Justified")});
    // Vertical bits and AlignAbsolute are dropped, so AlignRight with AlignAbsolute selects Right.
    // A value not in the table makes std::find return 4, and % 4 turns that into 0, Left.
    const Qt::Alignment horizontal = current.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    alignment->setCurrentIndex(
        int(std::find(std::begin(alignments), std::end(alignments), horizontal) - std::begin(alignments))
        % 4);
    auto *alignmentForm = new QFormLayout;
    alignmentForm->addRow(tr("Ali&gnment:"), alignment);
    layout->addLayout(alignmentForm);

    auto *tabsBox = new QGroupBox(tr("Tab Stops"), &dialog);
    auto *tabsLayout = new QHBoxLayout(tabsBox);
    auto *tabList = new QListWidget(tabsBox);
    tabList->setObjectName(QStringLiteral("WPList_TabStops"));
    const TabStops stops = tabStops(current);
    for (qreal stop : stops.inches)
        tabList->addItem(QString::number(stop, 'f', 3));
    auto *tabButtons = new QVBoxLayout;
    // The position box starts at 1 inch; selecting a listed stop copies that stop's position into
    // it.
    QDoubleSpinBox *tabAt = spinBox("WPSpin_TabStop", 0, 22, 0.25, 3, inches, 1, tabsBox);
    auto *setTab = new QPushButton(tr("&Set"), tabsBox);
    setTab->setObjectName(QStringLiteral("Btn_SetTab"));
    auto *clearTab = new QPushButton(tr("&Clear"), tabsBox);
    clearTab->setObjectName(QStringLiteral("Btn_ClearTab"));
    auto *clearAll = new QPushButton(tr("Clear A&ll"), tabsBox);
    clearAll->setObjectName(QStringLiteral("Btn_ClearAllTabs"));
    tabButtons->addWidget(tabAt);
    tabButtons->addWidget(setTab);
    tabButtons->addWidget(clearTab);
    tabButtons->addWidget(clearAll);
    tabButtons->addStretch();
    tabsLayout->addWidget(tabList);
    tabsLayout->addLayout(tabButtons);
    layout->addWidget(tabsBox);
    QObject::connect(setTab, &QPushButton::clicked, &dialog, [tabList, tabAt] {
        // Stops are compared by their three-decimal text, so setting 1 inch twice leaves one
        // entry.
        const QString text = QString::number(tabAt->value(), 'f', 3);
        if (tabList->findItems(text, Qt::MatchExactly).isEmpty())
            tabList->addItem(text);
    });
    // Without a current item this deletes a null pointer, which does nothing.
    QObject::connect(clearTab, &QPushButton::clicked, &dialog, [tabList] { delete tabList->currentItem(); });
    QObject::connect(clearAll, &QPushButton::clicked, tabList, &QListWidget::clear);
    QObject::connect(tabList, &QListWidget::currentTextChanged, &dialog, [tabAt](const QString &text) {
        // Clearing the list reports an empty current text, which leaves the position box as it
        // was.
        if (!text.isEmpty())
            tabAt->setValue(text.toDouble());
    });

    addButtons(&dialog, layout);

    // Only what the user changed reaches the blocks, so the other
    // properties of a selection of different paragraphs stay as they were.
    const qreal startLeft = left->value(), startRight = right->value(), startFirst = first->value();
    const qreal startBefore = before->value(), startAfter = after->value(), startLineAt = lineAt->value();
    const int startAlignment = alignment->currentIndex();
    if (dialog.exec() != QDialog::Accepted)
        return false;

    QList<qreal> newStops;
    for (int i = 0; i < tabList->count(); ++i)
        newStops.append(tabList->item(i)->text().toDouble());
    std::sort(newStops.begin(), newStops.end());
    // The old stops are rounded to three decimals as the list texts were, so an untouched list
    // compares equal and every block keeps its own tab stops; 0.6666 in becomes 0.667 on both
    // sides.
    QList<qreal> oldStops;
    for (int i = 0; i < stops.inches.size(); ++i)
        oldStops.append(QString::number(stops.inches[i], 'f', 3).toDouble());
    std::sort(oldStops.begin(), oldStops.end());

    // Each block gets only the properties the user changed, and the rest of its format is kept. A
    // changed tab list replaces each block's stops with the same new positions, while setTabStops
    // keeps per block the type and leader of any position it already had.
    return applyToBlocks(editor, [&](QTextBlockFormat &format) {
        if (left->value() != startLeft)
            format.setLeftMargin(left->value() * UnitsPerInch);
        if (right->value() != startRight)
            format.setRightMargin(right->value() * UnitsPerInch);
        if (first->value() != startFirst)
            format.setTextIndent(first->value() * UnitsPerInch);
        if (before->value() != startBefore)
            format.setTopMargin(before->value() * UnitsPerPoint);
        if (after->value() != startAfter)
            format.setBottomMargin(after->value() * UnitsPerPoint);
        // Either a new kind or a new value rewrites the line spacing; for Single, 1.5 and Double
        // the value is ignored.
        if (line->currentIndex() != lineKind || lineAt->value() != startLineAt)
            setLineSpacing(format, LineSpacing(line->currentIndex()), lineAt->value());
        if (alignment->currentIndex() != startAlignment)
            format.setAlignment(alignments[alignment->currentIndex()]);
        if (newStops != oldStops)
            setTabStops(format, newStops);
    });
}

bool paragraphBorders(RichTextEdit *editor, QWidget *parent)
{
    if (!canChange(editor))
        return false;
    const QTextBlockFormat current = editor->textCursor().blockFormat();
    // The first side set gives the line the dialog starts with.
    Border border;
    for (int side : BorderSides) {
        if (current.hasProperty(side)) {
            border = Border::parse(current.stringProperty(side));
            break;
        }
    }

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ParagraphBordersDialog"));
    dialog.setWindowTitle(tr("Paragraph Borders"));
    auto *layout = new QVBoxLayout(&dialog);

    auto *sidesBox = new QGroupBox(tr("Sides"), &dialog);
    auto *sidesLayout = new QHBoxLayout(sidesBox);
    const char *const sideNames[] = {"WPCheck_BorderTop", "WPCheck_BorderBottom", "WPCheck_BorderLeft",
                                     "WPCheck_BorderRight"};
    const QString sideTexts[] = {tr("&Top"), tr("&Bottom"), tr("&Left"), tr("&Right")};
    QCheckBox *sides[4] = {};
    for (int i = 0; i < 4; ++i) {
        sides[i] = new QCheckBox(sideTexts[i], sidesBox);
        sides[i]->setObjectName(QLatin1String(sideNames[i]));
        // A side starts checked when its property exists at all, whatever its content.
        sides[i]->setChecked(current.hasProperty(BorderSides[i]));
        sidesLayout->addWidget(sides[i]);
    }
    layout->addWidget(sidesBox);

    auto *form = new QFormLayout;
    auto *style = new QComboBox(&dialog);
    style->setObjectName(QStringLiteral("WPCombo_BorderStyle"));
    for (const auto &s : BorderStyles)
        style->addItem(tr(s.text), QLatin1String(s.word));
    // A style this dialog does not list stays unless the user picks another.
    if (style->findData(border.style) < 0)
        style->addItem(border.style, border.style);
    // After the line above, the style is always in the list, so findData here never returns -1.
    style->setCurrentIndex(style->findData(border.style));
    // Twips shown as points, so 10 twips shows 0.5 pt. The box clamps to 0.25 to 12 pt, so a
    // stored width of 0 shows, and is saved again, as 0.25 pt.
    QDoubleSpinBox *width = spinBox("WPSpin_BorderWidth", 0.25, 12, 0.25, 2, tr(" pt"),
                                    border.width / qreal(TwipsPerPoint), &dialog);
    auto *colour = new QPushButton(&dialog);
    colour->setObjectName(QStringLiteral("Btn_BorderColour"));
    setButtonColour(colour, border.colour);
    QObject::connect(colour, &QPushButton::clicked, &dialog, [colour, &dialog] {
        // Cancelling the colour dialog gives an invalid colour, and the swatch keeps the colour it
        // had.
        const QColor chosen =
            QColorDialog::getColor(colour->property("colour").value<QColor>(), &dialog, tr("Border Colour"));
        if (chosen.isValid())
            setButtonColour(colour, chosen);
    });
    QDoubleSpinBox *distance = spinBox("WPSpin_BorderDistance", 0, 31, 1, 1, tr(" pt"),
                                       border.space / qreal(TwipsPerPoint), &dialog);
    form->addRow(tr("&Style:"), style);
    form->addRow(tr("&Width:"), width);
    form->addRow(tr("&Colour:"), colour);
    form->addRow(tr("&Distance to text:"), distance);
    layout->addLayout(form);
    addButtons(&dialog, layout);

    if (dialog.exec() != QDialog::Accepted)
        return false;

    // One line is used for all checked sides. Points round to whole twips: 0.75 pt gives 15 twips.
    Border chosen;
    chosen.style = style->currentData().toString();
    chosen.width = qRound(width->value() * TwipsPerPoint);
    chosen.colour = colour->property("colour").value<QColor>();
    chosen.space = qRound(distance->value() * TwipsPerPoint);
    const QString text = chosen.toString();
    // Unlike the paragraph dialog, every block gets all four sides rewritten: checked sides get
    // the chosen line and unchecked sides lose theirs.
    return applyToBlocks(editor, [&](QTextBlockFormat &format) {
        for (int i = 0; i < 4; ++i) {
            if (sides[i]->isChecked())
                format.setProperty(BorderSides[i], text);
            else
                format.clearProperty(BorderSides[i]);
        }
    });
}

bool insertTable(RichTextEdit *editor, QWidget *parent)
{
    if (!canChange(editor))
        return false;

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("InsertTableDialog"));
    dialog.setWindowTitle(tr("Insert Table"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto *columns = new QSpinBox(&dialog);
    columns->setObjectName(QStringLiteral("WPSpin_Columns"));
    columns->setRange(1, 20);
    columns->setValue(2);
    auto *rows = new QSpinBox(&dialog);
    rows->setObjectName(QStringLiteral("WPSpin_Rows"));
    rows->setRange(1, 100);
    rows->setValue(2);
    auto *borders = new QCheckBox(tr("&Borders"), &dialog);
    borders->setObjectName(QStringLiteral("WPCheck_TableBorders"));
    borders->setChecked(true);
    form->addRow(tr("&Columns:"), columns);
    form->addRow(tr("&Rows:"), rows);
    form->addRow(QString(), borders);
    layout->addLayout(form);
    addButtons(&dialog, layout);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The document may have changed under the dialog (a timer, a merge).
    if (!canChange(editor))
        return false;

    // The table takes the full width with equal percentage columns (three columns get 33.33%
    // each). With no cell spacing, collapsed borders and no table border, only the cell borders
    // set by setCellBorders draw lines.
    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QList<QTextLength> widths;
    for (int i = 0; i < columns->value(); ++i)
        widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / columns->value()));
    format.setColumnWidthConstraints(widths);
    format.setCellSpacing(0);
    format.setCellPadding(4);
    format.setBorder(0);
    format.setBorderCollapse(true);

    QTextCursor cursor = editor->textCursor();
    cursor.beginEditBlock();
    // The selection is replaced by the table, in the same edit block, so deleting the text and
    // inserting the table undo as one step.
    cursor.removeSelectedText();
    QTextTable *table = cursor.insertTable(rows->value(), columns->value(), format);
    if (table)
        setCellBorders(table, borders->isChecked());
    cursor.endEditBlock();
    // Without a table the edit block is still closed first, then false is returned.
    if (!table)
        return false;
    // The caret moves into the first cell so that typing starts in the table.
    editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    return true;
}

} // namespace EditorDialogs
