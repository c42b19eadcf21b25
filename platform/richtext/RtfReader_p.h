#pragma once

/*
    Not API.  The state of the RTF reader, shared by its files; RtfReader.cpp
    lists them with what each reads.  Everything here is one reader's state
    on one thread, owned by the RtfReader that reads.
*/

#include "RichDocument.h"
#include "RichTextFormat.h"
#include "RtfReader.h"

#include <QColor>
#include <QHash>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class QTextList;

struct RtfReader::Private
{
    static constexpr int MaxGroupDepth = 256;
    static constexpr int MaxTableDepth = 8;
    static constexpr int MaxFieldDepth = 32;
    static constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
    static constexpr int MaxProblems = 40;
    static constexpr qsizetype MaxFootnoteLength = 64 * 1024;
    static constexpr int MaxColumns = 64;
    static constexpr int MaxTwips = 31680 * 4; // 88 inches: beyond any page
    // The right edge of the last cell: every cell is at least 15 twips wide, so
    // a row starting at MaxTwips ends by this.
    static constexpr int MaxCellEdge = MaxTwips + 15 * 2 * MaxColumns;

    // What the text of the current group is read as.
    enum class Destination {
        Normal,
        Skip,
        FontTable,
        FontEntry,
        ColorTable,
        ListTable,
        List,
        ListLevel,
        LevelText,
        ListOverrideTable,
        ListOverride,
        Pict,
        FieldInst,
        FormField,
        FormFieldName,
        Bookmark,
        PnText, // \pn group (legacy list definition)
        PnTextValue, // \pntxta, \pntxtb: text after and before the number
        Footnote,
        ShapeInstructions, // \shpinst: only its \shptxt is text
    };

    enum class Underline { None, Single, Double, Dotted, Dashed, Wave };
    enum class Vertical { Baseline, Super, Sub };
    enum class Caps { None, AllCaps, SmallCaps };
    enum class Alignment { Left, Centre, Right, Justify };
    enum class TabType { Left, Centre, Right, Decimal };
    // The \pn kind of the paragraph; its value is part of the list's key.
    enum class LegacyList { None, Bullet, Numbered };
    enum class CellAlignment { Top, Centre, Bottom };
    enum class FieldKind { Generic, Hyperlink, IncludePicture, FormText, FormCheckBox };
    // \page or \sect: a section's break may still be taken back.
    enum class SectionBreak { None, Open };
    enum class NumberingText { Before, After }; // \pntxtb, \pntxta
    enum class LevelChar { Byte, Unicode };

    struct Border
    {
        QString style;
        int width = 0;
        int colour = 0;
        int space = 0; // \brsp: between the border and the text, twips
        bool isSet() const { return !style.isEmpty(); }
    };

    struct CharState
    {
        int font = -1;
        int halfPoints = 24;
        bool bold = false;
        bool italic = false;
        Underline underline = Underline::None;
        bool strike = false;
        Vertical vertical = Vertical::Baseline;
        int foreground = 0;
        int background = 0;
        bool hidden = false;
        bool protect = false;
        Caps caps = Caps::None;
        bool operator==(const CharState &) const = default;
    };

    struct TabStop
    {
        int position = 0;
        TabType type = TabType::Left;
        int leader = 0;
    };

    struct ParaState
    {
        Alignment align = Alignment::Left;
        int leftIndent = 0;
        int rightIndent = 0;
        int firstIndent = 0;
        int spaceBefore = 0;
        int spaceAfter = 0;
        int lineSpacing = 0;
        bool lineMultiple = false;
        bool keep = false;
        bool keepNext = false;
        bool pageBreakBefore = false;
        std::vector<TabStop> tabs;
        TabType pendingTabType = TabType::Left;
        int pendingTabLeader = 0;
        bool inTable = false;
        int nesting = -1;
        int listOverride = 0;
        int listLevel = 0;
        LegacyList legacyList = LegacyList::None;
        int legacyStyle = 0;
        int legacyStart = 1;
        QString legacyTextBefore; // \pntxtb
        QString legacyTextAfter; // \pntxta
        Border borders[4]; // top, bottom, left, right
        int shading = 0;
        int tableDepth() const { return nesting >= 0 ? nesting : (inTable ? 1 : 0); }
    };

    struct CellDef
    {
        int right = 0;
        bool mergeFirst = false;
        bool merge = false;
        bool vmergeFirst = false;
        bool vmerge = false;
        CellAlignment valign = CellAlignment::Top;
        Border borders[4];
        int background = 0;
        int padding[4] = {-1, -1, -1, -1}; // top, bottom, left, right; -1 the row's
    };

    struct RowDef
    {
        int gap = 108;
        int height = 0; // \trrh: > 0 at least, < 0 exactly
        int padding[4] = {-1, -1, -1, -1}; // top, bottom, left, right; -1: the gap
        int left = 0;
        Alignment align = Alignment::Left;
        bool keep = false;
        std::vector<CellDef> cells;
    };

    struct ListLevelDef
    {
        int nfc = 0;
        int start = 1;
        int follow = 0; // \levelfollow: 0 tab, 1 space, 2 nothing
        int align = 0; // \leveljc: 0 left, 1 centre, 2 right
        QString text;
    };

    struct ListDef
    {
        std::vector<ListLevelDef> levels;
    };

    struct Row
    {
        RowDef def;
        std::vector<std::unique_ptr<QTextDocument>> cells;
    };

    struct Output;

    // One table being gathered at one nesting depth.
    struct TableBuilder
    {
        std::vector<Row> rows;
        std::vector<std::unique_ptr<QTextDocument>> cells;
        std::unique_ptr<Output> cellOutput;
    };

    // Where text goes: a part, or a scratch document of a table cell.
    struct Output
    {
        QTextDocument *document = nullptr;
        QTextCursor cursor;
        QHash<qint64, QTextList *> lists;
        bool blockStarted = false;
    };

    struct FieldState
    {
        int depth = 0;
        QString instruction;
        QString name;
        FieldKind kind = FieldKind::Generic;
        QString target;
        bool resultStarted = false;
        bool markerWritten = false;
        bool pictureInResult = false;
        // A check box is ticked by \ffres1; \ffres25 (or none) means "as by
        // default", \ffdefres.
        int result = 25;
        int defaultResult = 0;
        bool checked() const { return (result == 25 ? defaultResult : result) == 1; }
    };

    struct PictState
    {
        int type = RichText::NoPicture;
        int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
        QByteArray hex;
        QByteArray binary;
        QByteArray blipWords; // the type words as read, for types we do not decode
    };

    struct Group
    {
        CharState chr;
        ParaState para;
        Destination dest = Destination::Normal;
        int uc = 1;
        int outputDepth = 0;
    };

    // Compares a control word with a literal: the length first, so most
    // comparisons end at once.
    template<qsizetype N>
    static bool is(const QByteArray &word, const char (&literal)[N])
    {
        return word.size() == N - 1 && std::memcmp(word.constData(), literal, N - 1) == 0;
    }

    explicit Private(const QByteArray &bytes)
        : data(bytes)
    { }

    // --- input
    const QByteArray data;
    qsizetype pos = 0;
    RtfReader::Status status = RtfReader::NoError;
    QStringList problems;

    // --- tables read from the header
    struct Font
    {
        QString name;
        int codePage = 0;
        bool symbol = false;
    };
    std::map<int, Font> fonts;
    int defaultFont = 0;
    int documentCodePage = 1252;
    std::vector<QColor> colours;
    QColor pendingColour;
    bool colourSet = false;
    std::map<int, ListDef> listDefs;
    std::map<int, int> listOverrides; // \ls -> \listid
    ListDef currentList;
    ListLevelDef currentLevel;
    int currentListId = 0;
    int currentOverrideList = 0;
    int currentOverrideLs = 0;
    int currentFontId = -1;
    int currentFontCharset = 0;
    QString currentFontName;

    // --- groups
    std::vector<Group> groups;
    int untrackedDepth = 0;
    Group state;
    int skipFallback = 0;

    // --- output
    RichDocument *document = nullptr;
    std::vector<std::unique_ptr<Output>> outputs; // [0] = body or part
    Output *out = nullptr;
    std::vector<std::unique_ptr<TableBuilder>> tables;
    std::vector<Output *> tableParents;
    RowDef rowDefs[MaxTableDepth + 1];
    RowDef *defTarget = &rowDefs[1];
    // The border the border words change: a side of the paragraph or of a
    // cell definition, held as indexes because the cell list grows.
    struct BorderTarget
    {
        enum class Kind { None, Paragraph, Cell } kind = Kind::None;
        int side = 0;
        RowDef *row = nullptr;
        size_t cell = 0;
    } borderTarget;

    static constexpr int AllSides = 4; // \box
    template<typename F>
    void forEachBorder(F change)
    {
        if (borderTarget.kind == BorderTarget::Kind::Paragraph && borderTarget.side == AllSides) {
            for (Border &border : state.para.borders)
                change(border);
        } else if (Border *border = currentBorder()) {
            change(*border);
        }
    }

    bool inNestTableProps = false;

    QString runText;
    CharState runState;
    QByteArray runBytes;
    int runCodePage = 1252;
    QStringList pendingBookmarks;
    QString bookmarkName;
    std::vector<FieldState> fields;
    PictState pict;
    int footnoteCount = 0;
    QString footnoteText; // of the \footnote group being read
    int noteMark = -1; // where the last \chftn of the text is
    const QTextDocument *noteDocument = nullptr;
    int partDepth = 0; // > 0 while inside a header or footer group
    bool shapeHadText = false; // the current \shp had a \shptxt: its \shprslt repeats it
    QString pnBefore, pnAfter; // the texts of the \pn group being read
    bool sectionBreakOpen = false; // a \sect whose kind of break may follow
    NumberingText pnText = NumberingText::Before;
    bool pendingStar = false; // \* came before the next word
    int nestPropsDepth = -1; // the group of {\*\nesttableprops}, or -1

    RichPageSetup setup;

    // The formats of the last few character states: building a
    // QTextCharFormat costs more than comparing states.
    struct CachedFormat
    {
        CharState state;
        QTextCharFormat format;
    };
    std::vector<CachedFormat> formatCache;
    size_t nextCacheSlot = 0;

    // The tables open outside a header or footer while it is read.
    struct SavedTables
    {
        std::vector<std::unique_ptr<TableBuilder>> tables;
        std::vector<Output *> parents;
    };
    std::vector<SavedTables> tablesStack;

    // A control word as read: its name, number (if any) and whether \*
    // came before it.
    struct ControlWord
    {
        const QByteArray &name;
        bool hasParam = false;
        int param = 0;
        bool starred = false;
        // The number of a word whose number defaults to 1 (\up, \dn).
        int value() const { return hasParam ? param : 1; }
        // A toggle: on without a number or with one other than 0.
        bool on() const { return !hasParam || param != 0; }
    };
    enum class WordKind {
        Destination,
        SkippedDestination,
        Numbering,
        Text,
        Document,
        Character,
        Paragraph,
        Table
    };
    using WordHandler = void (*)(Private &, const ControlWord &);
    struct WordEntry
    {
        std::string_view name;
        WordKind kind;
        WordHandler handler; // null for skipped destinations
    };

    // Reading ----------------------------------------------------------------
    void read(RichDocument *target);
    // Records damage at the current position; the first few are kept.
    void problem(const QString &text);
    // A number of a control word held to its range; out of range is damage.
    int checked(const QByteArray &word, int low, int value, int high);
    int twips(const ControlWord &w, int low);
    void openGroup();
    void closeGroup();
    void setDestination(Destination dest) { state.dest = dest; }
    void skipGroup();

    // Tokens (RtfTokenizer.cpp) ---------------------------------------------
    void run();
    bool atEnd() const { return pos >= data.size(); }
    // Reads a control word after the backslash; returns false for a control
    // symbol (then symbol holds it).
    bool readControl(QByteArray &word, bool &hasParam, int &param, char &symbol);
    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static int hexValue(char c);
    // Skips \binN data, or keeps it in target (a picture).
    void readBinary(int length, QByteArray *target);

    // Control words (RtfControlWords.cpp) -----------------------------------
    void controlWord(const ControlWord &w);
    // The entry of a word of the text, or null.
    static const WordEntry *findWord(const QByteArray &name);
    static const std::vector<std::string_view> &skippedDestinations();
    bool isSkippedDestination(const QByteArray &word) const;
    // The character a control word stands for (\bullet, \emdash ...), or 0.
    static char16_t specialCharacter(const QByteArray &word);
    static void addSpecial(Private &d, const ControlWord &w);
    static void setPageNumberStart(Private &d, const ControlWord &w);
    void underline(const ControlWord &w, Underline kind);
    void addTabStop(const ControlWord &w);
    void pageBreak(SectionBreak section);
    // \sbknone, \sbkcol: the section that just ended starts no new page.
    void continueSection();

    // Text and formats (RtfTextOutput.cpp) ------------------------------------
    QTextCharFormat charFormat(const CharState &c) const;
    QTextCharFormat cachedCharFormat(const CharState &c);
    QString borderString(const Border &b) const;
    QTextBlockFormat blockFormat(const ParaState &p, QTextDocument *doc, int listIndent) const;
    void textByte(char b);
    // Several plain bytes of the picture or text destination.
    void textBytes(const char *bytes, qsizetype size);
    void addByte(char byte);
    void addChar(QChar ch);
    void addUnicode(int param);
    void flushBytes();
    void startRun();
    void flushRun();
    bool fieldSwallowsText() const;
    void insertRun(const QString &text, QTextCharFormat format);
    // Makes sure text goes into a cell at the depth the paragraph asks for.
    void ensureParagraph();
    Output *currentOutput() const;
    void endParagraphProperties();
    void endParagraph();
    void manualBreak();
    Border *currentBorder();

    // Fonts and code pages (RtfFontTable.cpp) -------------------------------
    const Font *font(int id) const;
    int codePageFor(const CharState &c) const;
    QString decodeBytes(const QByteArray &bytes, int codePage) const;
    void fontTableWord(const ControlWord &w);
    void fontTableText(char b);
    void flushFontEntry();

    // Colours (RtfColourTable.cpp) --------------------------------------------
    QColor colour(int index) const;
    void beginColourTable();
    void colourTableWord(const ControlWord &w);
    void colourTableText(char b);

    // Lists (RtfLists.cpp) ----------------------------------------------------
    void listTableWord(const ControlWord &w);
    void addLevelChar(QChar ch, LevelChar kind);
    void beginNumbering();
    void beginNumberingText(NumberingText which);
    QTextListFormat listFormatFor(const ParaState &p, qint64 &key) const;

    // Pictures (RtfPictures.cpp) ----------------------------------------------
    void beginPicture();
    void pictureWord(const ControlWord &w);
    void pictureText(char b);
    void endPict();
    void insertPicture(const PictState &p, const QString &linkedName);

    // Fields (RtfFields.cpp) --------------------------------------------------
    void beginField();
    void beginFieldInstruction();
    void fieldInstructionWord(const ControlWord &w);
    void beginFieldResult();
    void writeFieldStart(FieldState &field);
    void endField();
    static QString unquote(const QString &instruction, int from);
    void parseInstruction(FieldState &field);

    // Footnotes and bookmarks (RtfNotes.cpp) ----------------------------------
    void beginFootnote(const ControlWord &w);
    // A footnote is kept as its plain text on its reference mark: its
    // words, \chftn as the note's number, paragraphs joined by a space.
    void footnoteWord(const ControlWord &w);
    void addFootnoteMark();
    void beginBookmark();

    // Headers and footers (RtfParts.cpp) --------------------------------------
    void beginHeaderOrFooter(RichDocument::Part part);
    void beginPart(RichDocument::Part part);
    void endPart();
    void finishOutput();

    // Tables (RtfTableBuilder.cpp) --------------------------------------------
    static void appendTableWords(std::vector<WordEntry> &words);
    void rowPadding(const ControlWord &w, int side);
    void rowPaddingUnit(const ControlWord &w, int side);
    void cellPadding(const ControlWord &w, int side);
    void cellPaddingUnit(const ControlWord &w, int side);
    BorderTarget borderSide(int side, BorderTarget::Kind kind);
    CellDef &pendingCell();
    void startTable();
    void newCell(TableBuilder &builder);
    void endCell(int depth);
    void endRow(int depth);
    void finishTable();
    void buildTable(std::vector<Row> &rows);
    void ensureParagraphAtOutput();
};
