#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QTextFormat>

class QTextBlock;
class QTextBlockFormat;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;

/*
    The marks a report document carries, as QTextFormat properties.

    Everything the RTF reader understands and the writer must give back is
    held in the QTextDocument itself, so a document can be copied, appended
    and edited with QTextCursor without losing a mark.  The ids below are the
    one list of our own properties; Qt's own properties are used where Qt has
    the concept (page break before, keep lines together, anchors, tab stops).

    Character marks
      ProtectedText      bool      locked text: the editor refuses to change it
      LinkedText         bool      linked-to-summary text (RTF HYPERLINK field)
      LinkTarget         QString   the HYPERLINK target, kept for the round trip
      DoubleUnderline    bool      \uldb; the font's underline is set as well
      HiddenText         bool      \v
      SymbolFont         QString   name of a symbol font ("Wingdings") whose
      SymbolCode         int       character code (0..255) this character is;
                                   the text holds a Unicode look-alike and the
                                   font family a font that has it
      FieldMarker        int       FieldStart or FieldEnd on an invisible
                                   object character (see below)
      FieldInstruction   QString   on a FieldStart: "PAGE", "NUMPAGES",
                                   "DATE \@ ...", "MERGEFIELD x", ...
      FieldName          QString   on a FieldStart: the name of a form field
                                   (empty for other fields)
      BookmarkNames      QStringList  bookmarks that start at this character
      FootnoteText       QString   on a footnote's reference mark (RTF
                                   \chftn): the note's text, printed at the
                                   foot of the mark's page

    Picture marks (on a QTextImageFormat)
      PictureFileName    QString   stored reference of a linked picture, as
                                   written ("%irPath%\a.jpg"); never rewritten
      PictureData        QByteArray original bytes of an embedded picture
      PictureType        int       PictureKind of PictureData
      PictureScaleX/Y    int       \picscalex/\picscaley percent
      PictureWidthTwips/HeightTwips int  the goal size, twips
      PictureBlipWords   QByteArray the RTF type words of a picture kept as
                                   read (OtherPicture: \wbitmap, \macpict...)

    Paragraph marks
      KeepWithNext       bool      \keepn
      KeepLinesTogether  bool      \keep (not Qt's nonBreakableLines, which
                                   stops the lines from wrapping at all);
                                   page break before is Qt's
                                   PageBreak_AlwaysBefore
      ManualPageBreak    bool      the paragraph follows a manual page break
                                   (RTF \page; the editor's page break).  The
                                   break is a paragraph boundary, not a form
                                   feed character in the text
      BlockBookmarks     QStringList  bookmarks at the end of an empty or
                                   finished paragraph
      TabLeaders         QList<int>  one TabLeader per tab stop of the block
      BorderTop, BorderBottom, BorderLeft, BorderRight  QString
                                   paragraph borders as "brdrs;10;#000000;40"
                                   (RTF style word, width in twips, colour,
                                   space to the text in twips when not 0)

    Table and list marks
      TableMayNotSplit   bool      on QTextTableFormat: \trkeep rows
      RowHeight          int       on the QTextTableCellFormat of each cell of
                                   a row: the row's height in twips, > 0 at
                                   least, < 0 exactly (RTF \trrh)
      ListStart          int       on QTextListFormat: the first number
      ListId             int       on QTextListFormat: the list the level
                                   belongs to (RTF \ls; legacy \pn lists
                                   negative); levels of one list count
                                   together
      ListLevel          int       on QTextListFormat: 0..8
      ListLevelText      QString   on QTextListFormat: the label, with the
                                   characters U+0000..U+0008 standing for the
                                   number of that level ("\u0000.\u0001.")
      ListLevelFormats   QList<int>  the number format of each level (RTF
                                   \levelnfc: 0 1. 1 I. 2 i. 3 A. 4 a.
                                   22 01. 23 bullet 255 none)
      ListLevelStarts    QList<int>  the first number of each level
      ListFollow         int       after the label: 0 a tab, 1 a space,
                                   2 nothing
      ListLabelAlignment int       the label's place at the first-line
                                   indent: 0 starts, 1 centred, 2 ends there

    A field is the run between a FieldStart and its FieldEnd object character;
    the run is the field's shown result.  Both objects have no handler, so the
    layout gives them no width.  Form fields are fields with a FieldName; a
    name containing "WDICBox" makes it a check-box field.
*/
namespace RichText {

enum Property {
    ProtectedText = QTextFormat::UserProperty + 0x4300,
    LinkedText,
    LinkTarget,
    DoubleUnderline,
    HiddenText,
    SymbolFont,
    SymbolCode,
    FieldMarker,
    FieldInstruction,
    FieldName,
    BookmarkNames,
    PictureFileName,
    PictureData,
    PictureType,
    PictureScaleX,
    PictureScaleY,
    PictureWidthTwips,
    PictureHeightTwips,
    PictureBlipWords,
    KeepWithNext,
    KeepLinesTogether,
    ManualPageBreak,
    BlockBookmarks,
    TabLeaders,
    BorderTop,
    BorderBottom,
    BorderLeft,
    BorderRight,
    TableMayNotSplit,
    ListStart,
    ListId,
    ListLevel,
    ListLevelText,
    ListLevelFormats,
    ListLevelStarts,
    ListFollow,
    ListLabelAlignment,
    RowHeight,
    FootnoteText,
};

// QTextFormat::objectType values of the field marker objects.
enum ObjectType {
    FieldStartObject = QTextFormat::UserObject + 0x43,
    FieldEndObject,
};

enum FieldMarkerKind { NoFieldMarker, FieldStart, FieldEnd };

enum PictureKind { NoPicture, PngPicture, JpegPicture, BmpPicture, EmfPicture, WmfPicture, OtherPicture };

enum TabLeader { NoLeader, DotLeader, HyphenLeader, UnderlineLeader, ThickLeader, EqualLeader };

enum CheckBoxState { NoCheckBox, UncheckedBox, CheckedBox };

// Wingdings codes of the comment check boxes.
constexpr int UncheckedBoxCode = 168;
constexpr int DefaultCheckedBoxCode = 254;

// Conversion of the twips of RTF to the document units of QTextDocument
// (pixels at 96 dpi, 15 twips each).
constexpr qreal twipsToUnits(int twips)
{
    return twips / 15.0;
}
int unitsToTwips(qreal units);

// The character a symbol-font code is shown as, and the font family that has
// it.  Wingdings and Symbol codes map to Unicode look-alikes (168 -> U+2610,
// 254 -> U+2611, 253 and 120 -> U+2612, ...); an unknown code maps into the
// private-use area at U+F000 + code.
QChar symbolCharacter(const QString &fontName, int code);
QString symbolFallbackFamily();
bool isSymbolFontName(const QString &fontName);

// The format of a character of a symbol font: the character's look-alike
// font, SymbolFont and SymbolCode set.
void setSymbol(QTextCharFormat &format, const QString &fontName, int code);
// The symbol code a character stands for, or -1 when it is ordinary text
// (also when the character no longer matches its code after an edit).
int symbolCode(const QTextCharFormat &format, QChar ch);

// Check boxes: a Wingdings character whose code is a box.  checkedCode is the
// configured checked character (254 by default).
CheckBoxState checkBoxState(const QTextCharFormat &format, QChar ch, int checkedCode = DefaultCheckedBoxCode);

// The format to type with after the caret stood on `format`: symbol codes,
// field markers, pictures and bookmarks removed, so a typed letter is plain
// text in the same font, size and colour.
QTextCharFormat insertionFormat(const QTextCharFormat &format);

// Paragraph marks the report builder sets: keep with the next paragraph,
// keep the lines together, a page break before.
bool keepWithNext(const QTextBlockFormat &format);
void setKeepWithNext(QTextBlockFormat &format, bool keep);
bool keepLinesTogether(const QTextBlockFormat &format);
void setKeepLinesTogether(QTextBlockFormat &format, bool keep);
void setManualPageBreak(QTextBlockFormat &format, bool on);

// Inserts a field at the cursor: its start marker (with the instruction
// and, for a form field, the name), the shown result, its end marker.
void insertField(QTextCursor &cursor, const QString &instruction, const QString &result,
                 const QString &formFieldName = QString());

// True when the font system resolves the name to that family or to its
// metric-compatible substitute (Liberation Sans, Serif and Mono for Arial,
// Times New Roman and Courier New).
bool isFontInstalled(const QString &family);
// True when check boxes can be drawn: Wingdings is installed or the
// fallback font has the ballot-box glyphs.
bool canDrawCheckBoxes();

// Gives the block at `cursor` the paragraph format of `source`, a block of
// another document whose text was just copied there: a list item stays a
// list item of the copied list.  (A block format names its list by an
// object index that means nothing in another document.)
void copyBlockFormat(QTextCursor &cursor, const QTextBlock &source);

/*
    The labels of list items as word processors number them: every level of
    a list counts on from its start number, a deeper level starts again
    after an item of a shallower one, and a label may show the numbers of
    the levels above it ("1.2.").  Blocks must be given in document order.
*/
class ListNumbering
{
public:
    // Bullets as the document's character ("o", a dash) or, for plain text,
    // always as one of the three Unicode bullets.
    enum Bullets { DocumentBullets, PlainBullets };
    explicit ListNumbering(Bullets bullets = DocumentBullets)
        : m_bullets(bullets)
    { }

    // The label of a block ("3.", "a)", "1.2.", a bullet); empty for a
    // block outside any list or a level without label.
    QString label(const QTextBlock &block);

private:
    struct Counters
    {
        int value[9] = {};
        bool counted[9] = {};
    };
    QHash<qint64, Counters> m_lists;
    Bullets m_bullets;
};

// Plain text of a document part: one line per paragraph, table cells
// separated by tabs, list items with their label, check boxes as the Unicode
// box characters, field results as shown, pictures and markers left out.
QString plainText(const QTextDocument *document);

} // namespace RichText
