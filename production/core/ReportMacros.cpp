/*
 * Replaces the tokens written between "<" and ">" in a rich text part with values. The values come
 * from the working property record, the settings, the inspector, the services and fees, and files.
 * expandDocument walks the part block by block, parses each bracketed span with parseToken and
 * hands it to expandToken. expandToken chooses the value by name and writes it through putLiteral,
 * putText, putPlain, putMemo or insertRich, each of which returns the position where the walk
 * resumes. Memo contents are expanded in a scratch document, up to MaxDepth, before they are
 * spliced in. The counters, lastMemoEmpty, the computed fees, the realtor and agent slots and the
 * set of failed files live in Private and carry over from one token and one part to the next.
 */
#include "ReportMacros.h"
#include "AppSettings.h"
#include "CorvaneError.h"
#include "Cp1252.h"
#include "GeneralInfo.h"
#include "MessageService.h"
#include "ReportMacros_p.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "TMData.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <optional>

//
//  Sections of this file
//    1. token syntax and value formats (ReportText)
//    2. the walk over a part and the three kinds of output
//    3. the token table, group by group
//    4. ReportMacros
//

using namespace Qt::StringLiterals;

// ===========================================================================
// 1. Token syntax and value formats
// ===========================================================================

namespace ReportText {

// Splits the text between the brackets into flags, format, name and parameter. Example: "!#Area[%s
// ft]:$Long~x" gives initialText "x", paragraphMode and generalFont set, textFormat "%s ft",
// rawParameter "Long", name "AREA" and parameter "LONG". The "$" is removed and money is left as
// it was.
ReportToken parseToken(const QString &written)
{
    ReportToken t;
    t.written = written;
    QString name = written;
    // The search starts at 1, so a tilde in the first place stays part of the name.
    const qsizetype tilde = written.indexOf(u'~', 1);
    if (tilde > 0) {
        name = written.left(tilde);
        t.initialText = written.mid(tilde + 1);
    }
    name = name.trimmed();
    // "!" and "#" may both lead, in either order.
    for (int i = 0; i < 2 && !name.isEmpty(); ++i) {
        if (name.front() == u'!' && !t.paragraphMode) {
            t.paragraphMode = true;
            name.remove(0, 1);
        } else if (name.front() == u'#' && !t.generalFont) {
            t.generalFont = true;
            name.remove(0, 1);
        }
    }
    // The format is the span from the last "[" before the first "]". For "[a[b]" that span is "b"
    // and "[a" stays in the name; a "]" in the first place gives no format.
    const qsizetype close = name.indexOf(u']');
    const qsizetype open = close > 0 ? name.lastIndexOf(u'[', close) : -1;
    if (open >= 0) {
        t.textFormat = name.mid(open + 1, close - open - 1);
        name.remove(open, close - open + 1);
    }
    name = name.trimmed();
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0) {
        t.hasParameter = true;
        QString parameter = name.mid(colon + 1);
        // A parameter without a leading "$" clears money, so "<$SFEE:2>" prints a plain number
        // while "<$SFEE:$2>" prints currency. A token with no colon keeps the default.
        if (parameter.startsWith(u'$'))
            parameter.remove(0, 1);
        else
            t.money = false;
        t.rawParameter = parameter.trimmed();
        name = name.left(colon).trimmed();
    }
    // The name and the parameter are upper-cased, so every comparison in expandToken uses
    // upper-case names; rawParameter keeps the case the user typed.
    t.name = name.toUpper();
    t.parameter = t.rawParameter.toUpper();
    return t;
}

// Example: the format "%s sq ft" with "1200" gives "1200 sq ft", and "100%%" gives "100%". A
// second "%s", a "%d" or a "%" at the very end is copied as written. An empty format gives an
// empty string.
QString applyTextFormat(const QString &format, const QString &value)
{
    // One string argument: the first "%s" takes the value, "%%" is a
    // percent sign; anything else is written as it stands.
    QString out;
    bool used = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == u'%' && i + 1 < format.size()) {
            const QChar next = format.at(i + 1);
            if (next == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((next == u's' || next == u'S') && !used) {
                out += value;
                used = true;
                ++i;
                continue;
            }
        }
        out += format.at(i);
    }
    return out;
}

// The first five characters are kept only when there is a hyphen and columns 6 to 9 are blank.
// "12345-    " and "12345-" give "12345". "12345-6789" and "12345" come back unchanged.
QString zipRule(const QString &code)
{
    if (code.contains(u'-') && code.mid(6, 4).trimmed().isEmpty())
        return code.left(5);
    return code;
}

// Amounts are fixed point in ten-thousandths: 12345000 is 1234.5 and prints "1234.50". With
// currency set, the default locale's currency format is used.
QString money(qint64 tenThousandths, bool currency)
{
    const double value = double(tenThousandths) / 10000.0;
    if (currency)
        return QLocale().toCurrencyString(value);
    return QString::number(value, 'f', 2);
}

// Example: an amount of 1000000 (100.0000) at rate 0.0825 gives a scaled rate of 8250000 and a
// product of 825000000000000, which is 82500 with no rest, that is 8.25. Halves round to even: 3
// at 0.5 gives 2, and 5 at 0.5 also gives 2.
qint64 tax(qint64 amount, double rate)
{
    // The rate as an exact count of hundred-millionths, so that a product
    // lying half-way between two ten-thousandths is seen as such and goes
    // to the even one.  Integer arithmetic while the product fits.
    constexpr qint64 RateScale = 100'000'000;
    const qint64 scaledRate = std::llround(rate * double(RateScale));
    qint64 product = 0;
    // On overflow the double product is rounded by llround, which sends halves away from zero
    // rather than to the even value.
    if (qMulOverflow(amount, scaledRate, &product))
        return std::llround(double(amount) * rate);
    qint64 whole = product / RateScale;
    qint64 rest = product % RateScale;
    // The C++ remainder takes the sign of the product, so a negative rest is moved up into [0,
    // RateScale) to make whole a floor. -3 at 0.5 gives whole -2 and rest one half, which stays
    // -2.
    if (rest < 0) {
        rest += RateScale;
        --whole;
    }
    // rest is below RateScale, so doubling it cannot overflow.
    if (rest * 2 > RateScale || (rest * 2 == RateScale && whole % 2 != 0))
        ++whole;
    return whole;
}

// Hundreds are written as a run of "C"s, tens and units come from the tables, and zero or a
// negative number gives an empty string. Example: 14 gives "" + "X" + "IV" = "XIV".
QString roman(int number)
{
    static const char *const tens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
    static const char *const units[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    if (number <= 0)
        return QString();
    QString out(number / 100, u'C');
    out += QLatin1String(tens[(number / 10) % 10]);
    out += QLatin1String(units[number % 10]);
    return out;
}

// Style 1 repeats a letter once more for each round of 26: 1 gives "A. ", 26 gives "Z. ", 27 gives
// "AA. " and 28 gives "BB. ". Style 2 is Roman, style 3 is decimal, and any other style gives no
// label.
QString numbered(int style, int number)
{
    switch (style) {
    case 1: {
        const QChar letter(u'A' + (number - 1) % 26);
        return QString((number - 1) / 26 + 1, letter) + u". "_s;
    }
    case 2:
        return roman(number) + u". "_s;
    case 3:
        return QString::number(number) + u". "_s;
    default:
        return QString();
    }
}

} // namespace ReportText

namespace {

const PreferenceSettings &defaultPreferences()
{
    // Default-constructed once and shared by every ReportMacros that has no settings object.
    static const PreferenceSettings preferences;
    return preferences;
}

// Each part is trimmed and blank parts are dropped. For example {"12", " Oak St ", ""} with " "
// gives "12 Oak St", and an all-blank list gives "".
QString joinNonEmpty(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            kept += p.trimmed();
    }
    return kept.join(separator);
}

// A phone box left empty stores its mask, which holds no digit.
bool isEmptyPhone(const QString &phone)
{
    return std::none_of(phone.begin(), phone.end(), [](QChar c) { return c.isDigit(); });
}

QString personName(const QString &first, const QString &middle, const QString &last)
{
    return joinNonEmpty({first, middle, last}, u" "_s);
}

// The character format of a token's first character.
QTextCharFormat tokenFormat(const QTextCursor &token)
{
    // charFormat reports the format of the character before the cursor, so selectionStart() + 1
    // gives the format of the "<" itself.
    QTextCursor at(token.document());
    at.setPosition(token.selectionStart() + 1);
    return at.charFormat();
}

// The document is cleared first, so earlier content never survives. Blank bytes are a success with
// an empty document, and a document that fails to parse as RTF returns false.
bool loadMemoBytes(RichDocument *document, const QByteArray &bytes)
{
    document->clear();
    if (bytes.trimmed().isEmpty())
        return true;
    if (!bytes.trimmed().startsWith("{\\rtf")) {
        // Memos older than rich text hold plain text.
        document->body()->setPlainText(Cp1252::toUnicode(bytes));
        return true;
    }
    try {
        document->loadRtf(bytes);
    } catch (const CorvaneError &) {
        return false;
    }
    return true;
}

// The Notes memo of the realtor or agent with that code, empty when none.
QByteArray notesOf(TMData *data, XbTable &table, const QString &tag, const QString &codeField,
                   const QString &code)
{
    // No data or a blank code gives an empty memo without touching the table.
    if (!data || code.trimmed().isEmpty())
        return QByteArray();
    try {
        // The guards are scoped to the try block, so they end on every return and on the catch
        // path.
        TMData::OpenGuard open(*data, table);
        TMData::TagGuard guard(table);
        table.setIndexTag(tag);
        const int width = table.definedSize(table.field(codeField));
        // The key is padded or cut to the field's defined width. With a width of 6, "AB" is looked
        // up as "AB    ".
        if (!table.findKey(code.trimmed().leftJustified(width, u' ', true)))
            return QByteArray();
        return table.memo(table.field(u"Notes"_s));
    } catch (const CorvaneError &) {
        return QByteArray();
    }
}

} // namespace

// ===========================================================================
// 2. The walk over a part and the output
// ===========================================================================

ReportMacros::Private::Private(const ReportMacroSources &s)
    : sources(s)
{ }

// Moves the table to its first record when it stands at EOF or BOF, so a field read has a record.
// An empty table therefore still gives null.
XbTable *ReportMacros::Private::work() const
{
    if (!sources.data || !sources.data->DSet_PropDBWork.isOpen())
        return nullptr;
    XbTable &table = sources.data->DSet_PropDBWork;
    if (table.isEof() || table.isBof())
        table.first();
    return table.isEof() ? nullptr : &table;
}

QString ReportMacros::Private::workText(const QString &field) const
{
    // An unknown field name or a missing record gives an empty string instead of an error.
    const XbTable *table = work();
    if (!table || table->fieldIndex(field) < 0)
        return QString();
    return table->text(field).trimmed();
}

const PreferenceSettings &ReportMacros::Private::preferences() const
{
    // Without a settings object, every preference is the default-constructed one.
    return sources.settings ? sources.settings->preferences() : defaultPreferences();
}

// position is a document position. Each pass finds the block holding it and searches from that
// offset, so a token never spans two paragraphs. Text put in by expandToken is not rescanned,
// because the walk resumes at the position it returns.
void ReportMacros::Private::expandDocument(QTextDocument *document, int depth)
{
    int position = 0;
    for (;;) {
        const QTextBlock block = document->findBlock(position);
        if (!block.isValid())
            return;
        const QString text = block.text();
        const int from = position - block.position();
        const qsizetype open = text.indexOf(u'<', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'>', open + 1);
        // A "<" with no ">" later in the same block ends the search in that block; the walk moves
        // to the start of the next block, and past the last block the block found is invalid and
        // the walk stops.
        if (close < 0) {
            position = block.position() + block.length();
            continue;
        }
        const QString written = text.mid(open + 1, close - open - 1);
        if (written.contains(QChar::ObjectReplacementCharacter)) {
            // A picture or a field's marker inside: not a token.
            position = block.position() + int(open) + 1;
            continue;
        }
        QTextCursor token(document);
        token.setPosition(block.position() + int(open));
        token.setPosition(block.position() + int(close) + 1, QTextCursor::KeepAnchor);
        position = expandToken(token, ReportText::parseToken(written), depth);
    }
}

int ReportMacros::Private::putLiteral(QTextCursor &token)
{
    // The token's text stays in the document and the walk resumes after its ">".
    return token.selectionEnd();
}

int ReportMacros::Private::putText(QTextCursor &token, const QString &text)
{
    // The format is read before the selection is removed, because afterwards its characters are
    // gone. The inserted text replaces the selection.
    const QTextCharFormat format = tokenFormat(token);
    if (text.isEmpty())
        token.removeSelectedText();
    else
        token.insertText(text, format);
    return token.position();
}

int ReportMacros::Private::putPlain(QTextCursor &token, const ReportToken &t, const QString &value,
                                    ValueKind kind)
{
    // On a worksheet, client and untrimmed values are blanked while plain values still print.
    if (kind != PlainValue && worksheet)
        return putText(token, QString());
    const QString trimmed = kind == UntrimmedClientValue ? value : value.trimmed();
    // An empty value removes the whole token, format included, so "[%s ft]" never leaves a stray "
    // ft".
    if (trimmed.isEmpty())
        return putText(token, QString());
    const QString text = ReportText::applyTextFormat(t.textFormat, trimmed);
    if (!t.generalFont)
        return putText(token, text);

    // A paragraph in the general text font takes the token's place.
    const PreferenceSettings &p = preferences();
    QTextCharFormat format = tokenFormat(token);
    format.setFontFamilies({p.generalTextFont});
    // $RPTID is set one point under the general size, so 10 gives 9; no size goes below 1.
    const int size = p.generalTextFontSize - (t.name == u"$RPTID"_s ? 1 : 0);
    format.setFontPointSize(qMax(1, size));
    // Style codes 1 and 3 are italic and codes 2 and above are bold, so 3 is bold italic.
    format.setFontItalic(p.generalTextFontStyle == 1 || p.generalTextFontStyle == 3);
    format.setFontWeight(p.generalTextFontStyle >= 2 ? QFont::Bold : QFont::Normal);
    RichTextPart paragraph;
    QTextCursor(&paragraph).insertText(text, format);
    // Only ShiftIndents is passed, so the paragraph takes the token's margins, runs on in the
    // token's own paragraph and is never filtered to linked text.
    return insertRich(token, t, &paragraph, ShiftIndents);
}

int ReportMacros::Private::putMemo(QTextCursor &token, const ReportToken &t, const QByteArray &memo,
                                   int depth)
{
    // The depth cap leaves the token literal, so memos that name each other cannot recurse without
    // end.
    if (depth >= MaxDepth)
        return putLiteral(token);
    RichDocument scratch;
    scratch.setDefaultTabStop(360);
    if (!loadMemoBytes(&scratch, memo)) {
        // lastMemoEmpty is set on a load failure and on an empty body, and the spacing tokens read
        // it to give one line fewer.
        lastMemoEmpty = true;
        return putText(token, QString());
    }
    lastMemoEmpty = scratch.isPartEmpty(RichDocument::Body);
    if (lastMemoEmpty)
        return putText(token, QString());
    // Tokens inside the memo are expanded in the scratch document at depth + 1 before the memo is
    // spliced into the part.
    expandDocument(scratch.body(), depth + 1);
    return insertRich(token, t, scratch.body(), ShiftIndents | LinkedFilter | OwnFirstParagraph);
}

int ReportMacros::Private::putMemoField(QTextCursor &token, const ReportToken &t, XbTable &table,
                                        const QString &field, int depth)
{
    QByteArray memo;
    // The memo field's rich text is read into bytes, which then take the same path as any other
    // memo.
    TMData::LoadRichText(&memo, table, field);
    return putMemo(token, t, memo, depth);
}

namespace {

// Only the linked-to-summary text of a document, as paragraphs: tables are
// read cell by cell, empty paragraphs at both ends dropped and runs of them
// kept as one.
void keepLinkedText(const QTextDocument *source, RichTextPart *target)
{
    struct Run
    {
        QString text;
        QTextCharFormat format;
    };
    struct Paragraph
    {
        QTextBlockFormat format;
        QList<Run> runs;
    };
    QList<Paragraph> paragraphs;
    for (QTextBlock block = source->begin(); block.isValid(); block = block.next()) {
        Paragraph p;
        p.format = block.blockFormat();
        // The object index is cleared so a copied block format does not tie the new block to a
        // list or other object of the source document.
        p.format.clearProperty(QTextFormat::ObjectIndex);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().boolProperty(RichText::LinkedText))
                p.runs.append({fragment.text(), fragment.charFormat()});
        }
        const bool empty = p.runs.isEmpty();
        // An empty paragraph is kept only after a paragraph with runs, which drops leading empty
        // paragraphs and folds any run of them into one.
        if (empty && (paragraphs.isEmpty() || paragraphs.last().runs.isEmpty()))
            continue;
        paragraphs.append(p);
    }
    while (!paragraphs.isEmpty() && paragraphs.last().runs.isEmpty())
        paragraphs.removeLast();

    QTextCursor cursor(target);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // The first paragraph uses the target's existing block; each later one opens a new block.
        if (i > 0)
            cursor.insertBlock();
        cursor.setBlockFormat(paragraphs.at(i).format);
        for (const Run &run : paragraphs.at(i).runs)
            cursor.insertText(run.text, run.format);
    }
}

bool isDocumentEmpty(const QTextDocument *document)
{
    // A document always holds its final paragraph separator, so a count of 1 means it has no text.
    return document->characterCount() <= 1;
}

} // namespace

// Splices content in place of the token. Paragraphs outside tables are shifted by the token
// paragraph's margins, and inserted tables are shifted once each. Example: a token paragraph with
// a left margin of 720 and a memo paragraph at 360 with a tab at 500 give a margin of 1080 and a
// tab at 1220.
int ReportMacros::Private::insertRich(QTextCursor &token, const ReportToken &t, const QTextDocument *content,
                                      int flags)
{
    RichTextPart linked;
    if (linkedMode && (flags & LinkedFilter)) {
        keepLinkedText(content, &linked);
        content = &linked;
        // Linked text that is not empty ends with a break, so the text after the token starts a
        // paragraph of its own.
        if (!isDocumentEmpty(content))
            flags |= EndWithBreak;
    }
    QTextDocument *document = token.document();
    const QTextBlock tokenBlock = token.block();
    const QTextBlockFormat tokenFormat = tokenBlock.blockFormat();
    // A token that starts its paragraph gives the paragraph to the memo's
    // first paragraph; after other text the memo's first paragraph runs on
    // in the token's.
    const bool firstFromContent =
        (flags & OwnFirstParagraph) && token.selectionStart() == tokenBlock.position();
    // The token's own table is recorded so blocks in that same table are treated as paragraphs,
    // not as an inserted table.
    const QTextTable *tokenTable = token.currentTable();
    token.removeSelectedText();
    // Empty content simply removes the token.
    if (isDocumentEmpty(content))
        return token.position();

    const int start = token.position();
    token.insertFragment(QTextDocumentFragment(content));
    const int end = token.position();

    const qreal left = tokenFormat.leftMargin();
    const qreal right = tokenFormat.rightMargin();
    QList<QTextTable *> tables;
    const QTextBlock first = document->findBlock(start);
    const QTextBlock last = document->findBlock(end);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextCursor at(block);
        QTextTable *table = at.currentTable();
        if (table && table != tokenTable) {
            if (!tables.contains(table))
                tables.append(table);
        } else {
            const bool isFirst = block == first;
            if (isFirst && firstFromContent)
                RichText::copyBlockFormat(at, content->firstBlock());
            QTextBlockFormat format = block.blockFormat();
            // When the token stands mid-paragraph, the first inserted paragraph is the token's own
            // and already sits at its margins, so shifting it again would double them.
            if ((flags & ShiftIndents) && (!isFirst || firstFromContent)) {
                format.setLeftMargin(format.leftMargin() + left);
                format.setRightMargin(format.rightMargin() + right);
                QList<QTextOption::Tab> tabs = format.tabPositions();
                for (QTextOption::Tab &tab : tabs)
                    tab.position += left;
                format.setTabPositions(tabs);
            }
            // Paragraph mode sets the first paragraph back to the token's left margin and indent,
            // overriding the copy and the shift.
            if (isFirst && t.paragraphMode) {
                format.setLeftMargin(left);
                format.setTextIndent(tokenFormat.textIndent());
            }
            if (keep)
                RichText::setKeepLinesTogether(format, true);
            at.setBlockFormat(format);
        }
        // The walk stops at the block holding end, so blocks after the inserted content keep their
        // formats.
        if (block == last)
            break;
    }
    if (flags & ShiftIndents) {
        // tables holds each table once, although it spans many blocks, so each margin is shifted
        // once.
        for (QTextTable *table : std::as_const(tables)) {
            QTextTableFormat format = table->format();
            format.setLeftMargin(format.leftMargin() + left);
            format.setRightMargin(format.rightMargin() + right);
            table->setFormat(format);
        }
    }

    QTextCursor after(document);
    after.setPosition(end);
    if (t.paragraphMode || (flags & EndWithBreak)) {
        // What followed the token goes on in a paragraph of its own, as
        // the token's paragraph was.
        QTextBlockFormat rest = tokenFormat;
        // The object index is cleared so the new paragraph does not join the list or object that
        // the token's paragraph was part of.
        rest.clearProperty(QTextFormat::ObjectIndex);
        after.insertBlock(rest);
    }
    return after.position();
}

// ===========================================================================
// 3. The token table
// ===========================================================================

namespace {

// A name's position in this list is the line number passed to lineStoreValue, so reordering the
// names moves which stored line each token reads.
const QStringList &trecDetailTokens()
{
    static const QStringList names = {
        u"$FNDTYPE"_s,       u"$POOLCONSTRUCTION"_s, u"$ROOFCOVERTYPE"_s,     u"$ROOFCOVERVIEW"_s,
        u"$ATTICVIEW"_s,     u"$ATTICINSDEPTH"_s,    u"$ATTICINSTHICKNESS"_s, u"$SEPTICDRAINFIELD"_s,
        u"$SEPTICTYPE"_s,    u"$WIRINGTYPE"_s,       u"$WATERMETERLOC"_s,     u"$WATERVALVELOC"_s,
        u"$WATERPRESSURE"_s, u"$WHEATCAPACITY"_s,
    };
    return names;
}

QString longDate(const QDate &date)
{
    // Uses the default QLocale, so the text follows the locale in effect when the report is built.
    return QLocale().toString(date, QLocale::LongFormat);
}

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

// "1234 Elm St, Unit 5" from the parts that are there.
QString streetLine(const QString &number, const QString &street, const QString &second)
{
    return joinNonEmpty({joinNonEmpty({number, street}, u" "_s), second}, u", "_s);
}

struct CompanyValues
{
    QString name, address1, address2, city, state, postal, phone, fax, email;
};

CompanyValues companyValues(const CompanyInformation &c)
{
    // The postal code is kept untrimmed for zipRule and hyphenZip; all other values are trimmed.
    return {c.name.trimmed(), c.address1.trimmed(), c.address2.trimmed(), c.city.trimmed(), c.state.trimmed(),
            c.postalCode,     c.phone.trimmed(),    c.fax.trimmed(),      c.email.trimmed()};
}

// The WDI letterhead, each value falling back to the company's.
CompanyValues wdiCompanyValues(const CompanyInformation &w, const CompanyInformation &c)
{
    auto either = [](const QString &wdi, const QString &company) {
        return wdi.trimmed().isEmpty() ? company.trimmed() : wdi.trimmed();
    };
    CompanyValues v;
    v.name = either(w.name, c.name);
    v.city = either(w.city, c.city);
    v.state = either(w.state, c.state);
    v.email = either(w.email, c.email);
    // The two address lines are taken as a pair, so a WDI first line is never mixed with the
    // company's second line.
    const bool wdiAddress = !w.address1.trimmed().isEmpty() || !w.address2.trimmed().isEmpty();
    v.address1 = (wdiAddress ? w.address1 : c.address1).trimmed();
    v.address2 = (wdiAddress ? w.address2 : c.address2).trimmed();
    // The WDI postal code is used only when its first five characters are not blank.
    v.postal = w.postalCode.left(5).trimmed().isEmpty() ? c.postalCode : w.postalCode;
    // A WDI phone or fax holding no digit is taken as empty and falls back to the company's.
    v.phone = isEmptyPhone(w.phone) ? c.phone.trimmed() : w.phone.trimmed();
    v.fax = isEmptyPhone(w.fax) ? c.fax.trimmed() : w.fax.trimmed();
    return v;
}

// A postal code after a state: the zip rule when it has a hyphen.
QString hyphenZip(const QString &postal)
{
    return postal.contains(u'-') ? ReportText::zipRule(postal).trimmed() : postal.trimmed();
}

// The company tokens, for the company (prefix "$CO") and for the WDI
// company (prefix "$WDICO"); nullopt when the name is not one of them.
std::optional<QString> companyToken(const QString &suffix, const CompanyValues &v)
{
    // Returning nullopt for an unknown suffix, rather than an empty value, lets expandToken try
    // the later groups with that name.
    auto phone = [](const QString &p) { return isEmptyPhone(p) ? QString() : p; };
    auto voiceFax = [&] {
        QStringList parts;
        if (!phone(v.phone).isEmpty())
            parts += u"Phone: "_s + v.phone;
        if (!phone(v.fax).isEmpty())
            parts += u"Fax: "_s + v.fax;
        return parts;
    };
    if (suffix == u"NAME")
        return v.name;
    if (suffix == u"ADDR1")
        return v.address1;
    if (suffix == u"ADDR2")
        return v.address2;
    if (suffix == u"CITY")
        return v.city;
    if (suffix == u"STATE")
        return v.state;
    if (suffix == u"EMAIL")
        return v.email;
    if (suffix == u"ZIP")
        return ReportText::zipRule(v.postal);
    if (suffix == u"PHONE")
        return phone(v.phone);
    if (suffix == u"FAX")
        return phone(v.fax);
    if (suffix == u"STATEZIP")
        return v.state + (v.postal.contains(u'-') ? u" "_s : u"  "_s) + hyphenZip(v.postal);
    if (suffix == u"ADDRCITYSTATEZIP")
        return joinNonEmpty({v.address1, v.address2, v.city, v.state}, u", "_s) + u' ' + hyphenZip(v.postal);
    if (suffix == u"VOICEFAX")
        return voiceFax().join(u"  "_s);
    if (suffix == u"VOICEFAXEMAIL") {
        QStringList parts = voiceFax();
        if (!v.email.isEmpty())
            parts += u"Email: "_s + v.email;
        return parts.join(u"  "_s);
    }
    return std::nullopt;
}

} // namespace

// The groups are tried in order and the first match wins. The fee and inspector names such as
// "$SUBTOTAL" and "$SPINSPNAME" are therefore taken before the "$B"/"$S" realtor group sees them.
// A "$CO" or "$WDICO" name with no known suffix falls through to the later groups.
int ReportMacros::Private::expandToken(QTextCursor &token, const ReportToken &t, int depth)
{
    const QString &n = t.name;
    XbTable *record = work();
    auto field = [this](const char *name) { return workText(QLatin1String(name)); };
    // plain values print on worksheets; client values are blanked there.
    auto plain = [&](const QString &value) { return putPlain(token, t, value, PlainValue); };
    auto client = [&](const QString &value) { return putPlain(token, t, value, ClientValue); };

    // --- dates, counters, spacing ------------------------------------------
    if (n == u"$SHORTDATE")
        return plain(shortDate(sources.today));
    if (n == u"$LONGDATE")
        return plain(longDate(sources.today));
    if (n == u"$REPORTDATE") {
        const QDate date = record ? record->date(record->field(u"ReportDate"_s)) : QDate();
        if (!date.isValid())
            return plain(QString());
        // "<$REPORTDATE:Long>" gives the long format; any other parameter, or none, gives the
        // short one.
        return plain(t.parameter == u"LONG" ? longDate(date) : shortDate(date));
    }
    if (n == u"$NEXTCAT") {
        ++categoryCounter;
        // Each category sets the section back to 64, so the next $NEXTSECT gives 65, which is "A",
        // and the sections run A, B, C within each category.
        sectionCounter = 64;
        // Categories past ten print nothing.
        return plain(categoryCounter <= 10 ? ReportText::roman(categoryCounter) : QString());
    }
    if (n == u"$NEXTSECT") {
        ++sectionCounter;
        return plain(QString(QChar(char16_t(sectionCounter))));
    }
    if (n == u"$CATSPACING" || n == u"$SECTSPACING") {
        const PreferenceSettings &p = preferences();
        const int lines = qMax(1, n == u"$CATSPACING" ? p.categorySpacing : p.sectionSpacing);
        // Example: a spacing of 2 gives two line separators, or one just after an empty memo; a
        // spacing of 1 after an empty memo gives none. putText is used, so worksheet mode and a
        // bracket format do not apply.
        return putText(token, QString(qMax(0, lines - int(lastMemoEmpty)), QChar::LineSeparator));
    }

    // --- client, property, identification --------------------------------
    if (n == u"$CLIENT")
        return client(record ? GeneralInfo::ClientNamesText(*record, u" & "_s) : QString());
    if (n == u"$CNAME")
        return client(record ? GeneralInfo::PrimaryClientName(*record) : QString());
    if (n == u"$CNAME2")
        return client(record ? GeneralInfo::SecondClientOrCompany(*record) : QString());
    if (n == u"$PROPADDR")
        return client(streetLine(field("PAdr1No"), field("PAdr1Name"), field("PAdr2")));
    if (n == u"$RPTID") {
        // Bits 1, 2, 4, 8, 16 and 32 select the report number, the clients, the street, the city,
        // the state and the zip. Example: 1|4|32 with "R-100", "12 Oak St" and "77001" gives
        // "R-100, 12 Oak St 77001", the zip following after a space.
        const int map = preferences().reportIDMap;
        QString line;
        auto add = [&line](const QString &part, const QString &separator) {
            if (part.trimmed().isEmpty())
                return;
            if (!line.isEmpty())
                line += separator;
            line += part.trimmed();
        };
        if (map & 1)
            add(sources.reportNumber, u", "_s);
        if (map & 2)
            add(record ? GeneralInfo::ClientNamesText(*record, u" & "_s) : QString(), u", "_s);
        if (map & 4)
            add(streetLine(field("PAdr1No"), field("PAdr1Name"), field("PAdr2")), u", "_s);
        if (map & 8)
            add(field("PCity"), u", "_s);
        if (map & 16)
            add(field("PState"), u", "_s);
        if (map & 32)
            add(ReportText::zipRule(field("PZip")), u" "_s);
        return client(line);
    }
    // The number and the street are joined by a space, and a second address line follows after a
    // line separator. Both tokens are plain values, so they print on worksheets.
    if (n == u"$CADDR" || n == u"$PADDR") {
        const char *prefix = n == u"$CADDR" ? "C" : "P";
        const QString second = workText(QLatin1String(prefix) + u"Adr2"_s);
        QString value = workText(QLatin1String(prefix) + u"Adr1No"_s) + u' '
            + workText(QLatin1String(prefix) + u"Adr1Name"_s);
        if (!second.isEmpty())
            value += QChar::LineSeparator + second;
        return plain(value);
    }
    // These names carry no "$" and are matched as written.
    if (n == u"CADR1")
        return plain(field("CAdr1No") + u' ' + field("CAdr1Name"));
    if (n == u"PADR1")
        return client(field("PAdr1No") + u' ' + field("PAdr1Name"));
    if (n == u"CZIP")
        return plain(ReportText::zipRule(record ? record->text(u"CZip"_s) : QString()));
    if (n == u"PZIP")
        return client(ReportText::zipRule(record ? record->text(u"PZip"_s) : QString()));
    if (n == u"REPORTNO" || n == u"PCITY" || n == u"PSTATE")
        return client(workText(n));

    // --- system details of the TREC 7A layouts ----------------------------
    if (sources.layout == ReportCatalogue::Layout::TX7A1 || sources.layout == ReportCatalogue::Layout::TX72) {
        const qsizetype line = trecDetailTokens().indexOf(n);
        if (line >= 0) {
            const QString store = record ? record->text(u"FireCmt"_s) : QString();
            return client(ReportCatalogue::lineStoreValue(store, int(line)));
        }
    }

    // --- inspectors ---------------------------------------------------------
    const InspectorDetails &i = inspector();
    if (n == u"$INSPNAME")
        return client(personName(i.firstName, i.middleInitial, i.lastName));
    if (n == u"$INSPFNAME")
        return client(i.firstName);
    if (n == u"$INSPMI")
        return client(i.middleInitial);
    if (n == u"$INSPLNAME")
        return client(i.lastName);
    if (n == u"$INSPLIC")
        return client(i.piNumber);
    if (n == u"$WDILIC")
        return client(i.wdiNumber);
    if (n == u"$SPINSPNAME")
        return client(personName(i.sponsorFirstName, i.sponsorMiddleInitial, i.sponsorLastName));
    if (n == u"$SPINSPFNAME")
        return client(i.sponsorFirstName);
    if (n == u"$SPINSPMI")
        return client(i.sponsorMiddleInitial);
    if (n == u"$SPINSPLNAME")
        return client(i.sponsorLastName);
    if (n == u"$SPINSPLIC")
        return client(i.sponsorPiNumber);
    if (n == u"$WDISPLIC")
        return client(i.sponsorWdiNumber);
    if (n == u"$PILICORCERT") {
        if (i.piNumber.trimmed().isEmpty())
            return client(QString());
        // The value is passed untrimmed so its leading space survives, as in " and License
        // Number". Nothing prints when there is no PI number.
        return putPlain(token, t,
                        i.piCertification ? u" and Certification Number"_s : u" and License Number"_s,
                        UntrimmedClientValue);
    }
    if (n == u"$WDILICORCERT")
        return client(i.wdiCertification ? u"Certification"_s : u"License"_s);
    if (n == u"$SPILICORCERT") {
        if (i.sponsorPiNumber.trimmed().isEmpty())
            return client(QString());
        return client(i.sponsorPiCertification ? u", Certification Number"_s : u", License Number"_s);
    }
    if (n == u"$SWDILICORCERT")
        return client(i.sponsorWdiCertification ? u"Certification"_s : u"License"_s);

    // --- company and WDI company -----------------------------------------
    if (sources.settings && n.startsWith(u"$WDICO")) {
        if (auto value = companyToken(
                n.mid(6), wdiCompanyValues(sources.settings->wdiCompany(), sources.settings->company())))
            return plain(*value);
    }
    if (sources.settings && n.startsWith(u"$CO")) {
        if (auto value = companyToken(n.mid(3), companyValues(sources.settings->company())))
            return plain(*value);
    }

    // --- services and fees ------------------------------------------------
    if (!feesComputed && (n == u"$SUBTOTAL" || n == u"$TAXAMOUNT" || n == u"$FEETOTAL")) {
        qint64 taxable = 0;
        for (const ReportService &s : std::as_const(sources.services)) {
            subtotal += s.fee;
            if (s.taxable)
                taxable += s.fee;
        }
        double rate = sources.taxRate;
        // A zero rate from the sources falls back to the record's FeeTaxRate field, when that
        // field exists.
        if (rate == 0 && record && record->fieldIndex(u"FeeTaxRate"_s) >= 0)
            rate = ReportCatalogue::readTaxRate(record->number(record->field(u"FeeTaxRate"_s)));
        taxAmount = ReportText::tax(taxable, rate);
        feesComputed = true;
    }
    if (n == u"$SUBTOTAL")
        return plain(ReportText::money(subtotal, t.money));
    if (n == u"$TAXAMOUNT")
        return plain(ReportText::money(taxAmount, t.money));
    if (n == u"$FEETOTAL")
        return plain(ReportText::money(subtotal + taxAmount, t.money));
    if (n == u"$SERVICESLIST") {
        QString list;
        for (const ReportService &s : std::as_const(sources.services))
            list +=
                s.description.trimmed() + u'\t' + ReportText::money(s.fee, t.money) + QChar::LineSeparator;
        return plain(list);
    }
    if (n == u"$SITEM" || n == u"$SFEE") {
        bool ok = false;
        // The parameter is a 1-based service number. "<$SFEE:$2>" prints the second fee as
        // currency, and a bad or out-of-range number prints nothing.
        const int number = t.parameter.toInt(&ok);
        if (!ok || number < 1 || number > sources.services.size())
            return plain(QString());
        const ReportService &s = sources.services.at(number - 1);
        return plain(n == u"$SITEM" ? s.description : ReportText::money(s.fee, t.money));
    }
    if (n == u"$FEEPAYTYPE") {
        bool ok = false;
        int index = field("FeePayType").toInt(&ok);
        // The fees page stores its last entry, "Other", as 99.
        if (ok && index == 99 && !sources.paymentTypes.isEmpty())
            index = int(sources.paymentTypes.size()) - 1;
        if (!ok || index < 0 || index >= sources.paymentTypes.size())
            return plain(QString());
        return plain(sources.paymentTypes.at(index));
    }

    // --- title-page blocks and notes ----------------------------------------
    if (n == u"$INSPECTIONDETAILS" || n == u"$DISCLAIMER") {
        const bool details = n == u"$INSPECTIONDETAILS";
        const PreferenceSettings &p = preferences();
        const bool useCustom = details ? p.useCustomInspectionDetails : p.useCustomDisclaimer;
        QByteArray custom;
        if (useCustom && sources.customPart)
            custom = sources.customPart(details ? ReportMacroSources::CustomInspectionDetails
                                                : ReportMacroSources::CustomDisclaimer);
        if (!custom.trimmed().isEmpty()) {
            // The warning is shown each time a custom disclaimer is used on a Texas layout; the
            // report is still built.
            if (!details && ReportCatalogue::isTexasLayout(sources.layout))
                MessageService::show(
                    sources.window, MessageService::Warning,
                    u"This report is being generated using a custom disclaimer on the Title Page of the main "
                    "report.\n\nCreation of TREC REI 7x reports using a custom disclaimer might not fully "
                    "comply with TREC Standards of Practice.  Use of  this report capability is at your "
                    "discretion."_s);
            return putMemo(token, t, custom, depth);
        }
        int document = 100;
        // The disclaimer is document 100. The details document is the client info style plus 2
        // when there is no sponsor, so style 1 without a sponsor gives 3.
        if (details)
            document = p.clientInfoStyle + (i.sponsorLastName.trimmed().isEmpty() ? 2 : 0);
        const QByteArray standard =
            sources.templateDocument ? sources.templateDocument(document) : QByteArray();
        // A missing standard document leaves the token literal.
        if (standard.trimmed().isEmpty())
            return putLiteral(token);
        return putMemo(token, t, standard, depth);
    }
    if (n == u"$INSPNOTES") {
        if (!record)
            return plain(QString());
        bool ok = false;
        const int line = t.parameter.toInt(&ok);
        // A positive parameter picks that 1-based line of the notes' plain text, and a line past
        // the end prints nothing; otherwise the whole memo is inserted.
        if (ok && line > 0) {
            RichDocument notes;
            TMData::LoadRichText(&notes, *record, u"FeeNotes"_s);
            const QStringList lines = notes.plainText().split(u'\n');
            return client(line <= lines.size() ? lines.at(line - 1) : QString());
        }
        return putMemoField(token, t, *record, u"FeeNotes"_s, depth);
    }
    if (n == u"$INCRTFFILE") {
        // The name is used only to read rich text from: relative to the
        // data root, or as written when the user typed a full path.  Only
        // plain files are read, so a device or a pipe cannot stall a build.
        const QString name = QString(t.rawParameter).replace(u'\\', u'/');
        // Backslashes become slashes. A relative name is joined to the data root, so "/data" with
        // "Forms\x.rtf" gives "/data/Forms/x.rtf"; an absolute name is kept as it is.
        const QString path = QDir::cleanPath(QDir(sources.dataRoot).filePath(name));
        const QFileInfo info(path);
        constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
        QByteArray bytes;
        bool loaded = false;
        if (!name.isEmpty() && info.isFile() && info.size() <= MaxFileSize) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
                RichDocument probe;
                // The file must start with an RTF header and parse in a probe document before it
                // counts as loaded; putMemo then loads it again.
                loaded = bytes.trimmed().startsWith("{\\rtf") && loadMemoBytes(&probe, bytes);
            }
        }
        if (!loaded) {
            // Each failing path warns once until resetCounters clears failedFiles, and the token
            // stays literal.
            if (!failedFiles.contains(path)) {
                failedFiles.insert(path);
                MessageService::show(sources.window, MessageService::Warning,
                                     u"$RTFFile directive could not load the file specified, "_s
                                         + t.rawParameter + u".\n\nReport creation will continue."_s);
            }
            return putLiteral(token);
        }
        return putMemo(token, t, bytes, depth);
    }

    // --- realtors and agents ----------------------------------------------
    // The buyer's and the seller's tokens differ only in their second
    // letter ("$BRCity", "$SRCity"): without it the name says the value.
    if (n.size() > 3 && n.front() == u'$' && (n.at(1) == u'B' || n.at(1) == u'S')) {
        const bool seller = n.at(1) == u'S';
        const QString key = u'$' + n.mid(2);
        TMData *data = sources.data;
        const QString realtorCode = field(seller ? "SRealtor" : "BRealtor");
        const QString agentCode = field(seller ? "SAgent" : "BAgent");
        auto realtor = [&]() -> const TMData::RealtorDetails & {
            // The slots are indexed by the bool, 0 for the buyer and 1 for the seller. They are
            // loaded again on each call when there is a code.
            TMData::RealtorDetails &r = realtors[seller];
            if (data && !realtorCode.isEmpty())
                data->LoadRealtorDetails(r, realtorCode);
            return r;
        };
        auto agent = [&]() -> const TMData::AgentDetails & {
            TMData::AgentDetails &a = agents[seller];
            if (data && !agentCode.isEmpty())
                data->LoadAgentDetails(a, agentCode);
            return a;
        };
        if (key == u"$REALTOR")
            return plain(realtor().name);
        if (key == u"$RADDR1")
            return plain(realtor().address1);
        if (key == u"$RADDR2")
            return plain(realtor().address2);
        if (key == u"$RCITY")
            return plain(realtor().city);
        if (key == u"$RSTATE")
            return plain(realtor().state);
        if (key == u"$RZIP")
            return plain(ReportText::zipRule(realtor().zipCode));
        if (key == u"$RPHONE")
            return plain(realtor().phone);
        if (key == u"$RFAX")
            return plain(realtor().fax);
        if (key == u"$AGENT")
            return plain(agent().name);
        if (key == u"$APHONE")
            return plain(agent().phone);
        if (key == u"$ACELL")
            return plain(agent().cellular);
        if (key == u"$APAGER")
            return plain(agent().pager);
        if (key == u"$AFAX")
            return plain(agent().fax);
        if (key == u"$AEMAIL")
            return plain(agent().email);
        // Realtor notes are found through the "RCODE" tag on the RCode field; agent notes use
        // "ACODE" and ACode.
        if (data && key == u"$RNOTES")
            return putMemo(token, t, notesOf(data, data->DSet_Realtors, u"RCODE"_s, u"RCode"_s, realtorCode),
                           depth);
        if (data && key == u"$ANOTES")
            return putMemo(token, t, notesOf(data, data->DSet_Agents, u"ACODE"_s, u"ACode"_s, agentCode),
                           depth);
    }

    // --- check-box rows, the automatic summary, the WDI form ----------------
    if (isFlagField(n))
        return putCheckBoxRow(token, n);
    // contains() is used, not equality, so any name holding these words is taken as the summary.
    if (n.contains(u"$LINKEDTEXT") || n.contains(u"$INNEEDOFREPAIR"))
        return putSummary(token, t, depth);
    // This check comes before the record fields, so a record field whose name holds "WDI" is never
    // substituted.
    if (n.contains(u"WDI")) {
        // A field of the WDI form holds what the user entered: it stays.
        return putLiteral(token);
    }

    // --- fields of the working record ---------------------------------------
    const int index = record ? record->fieldIndex(n) : -1;
    if (index >= 0) {
        const XbFieldDef def = record->fieldDef(index);
        switch (def.type) {
        case 'C':
            return plain(record->text(index));
        case 'D': {
            const QDate date = record->date(index);
            return client(date.isValid() ? shortDate(date) : QString());
        }
        case 'N':
        case 'F':
        case 'B':
        case 'Y': {
            const double value = record->number(index);
            ReportToken unformatted = t;
            // The bracket format is set to "%s", so a numeric field always prints in the number
            // format below.
            unformatted.textFormat = u"%s"_s;
            // Example: FEETAXRATE 0.825 becomes " 8.250%" and any other number 12.5 becomes "
            // 12.50"; the leading spaces are trimmed in putPlain.
            const QString text = n == u"FEETAXRATE" ? QString::asprintf("%6.3f%%", value * 10)
                                                    : QString::asprintf("%8.2f", value);
            return putPlain(token, unformatted, text, PlainValue);
        }
        case 'M':
            return putMemoField(token, t, *record, def.name, depth);
        default:
            break;
        }
    }
    // An unknown name stays in the document as written.
    return putLiteral(token);
}

// ===========================================================================
// 4. ReportMacros
// ===========================================================================

ReportMacros::ReportMacros(const ReportMacroSources &sources)
    : d(std::make_unique<Private>(sources))
{ }

// Defined here, where Private is complete, as the unique_ptr deleter requires.
ReportMacros::~ReportMacros() = default;

void ReportMacros::setWorksheet(bool worksheet)
{
    // Blanks client and untrimmed values in putPlain; plain values are unaffected.
    d->worksheet = worksheet;
}

void ReportMacros::resetCounters()
{
    // Setting the section counter back to 64 makes the first $NEXTSECT give "A". The fee sums and
    // the realtor and agent slots are not reset.
    d->categoryCounter = 0;
    d->sectionCounter = 64;
    d->lastMemoEmpty = false;
    d->failedFiles.clear();
}

void ReportMacros::setKeepMark(bool keep)
{
    // While set, insertRich marks each paragraph it inserts to keep its lines together.
    d->keep = keep;
}

void ReportMacros::setWdiDocument(bool wdi)
{
    d->wdi = wdi;
}

void ReportMacros::expand(QTextDocument *part)
{
    // A null part is ignored, and expansion starts at depth 0.
    if (part)
        d->expandDocument(part, 0);
}
