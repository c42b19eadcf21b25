/*
 * Parses an xBase key expression over a table's fields into a tree of Nodes and evaluates it on
 * raw record buffers to build index keys. Parser is recursive descent: parseExpr joins terms with
 * '+', parseTerm reads texts, numbers, parenthesised groups, fields and function calls, and each
 * character width is fixed at parse time, so all character keys have one length. bindFields then
 * points each field node at its own copy of the field. Numeric and date results become 8-byte keys
 * from encodeNumber, whose byte order follows numeric order; logical results are one byte.
 */
#include "XbExpr.h"
#include "XbCodec.h"

#include "CorvaneError.h"
#include "Cp1252.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

struct XbExpression::Node
{
    enum Op {
        FieldOp,
        LiteralOp,
        NumberOp,
        UpperOp,
        DtosOp,
        StrOp,
        LeftOp,
        PadrOp,
        SubstrOp,
        ConcatOp,
        AddOp,
    };
    // op selects which of chars(), num() or logical() applies and which members it reads.
    Op op = LiteralOp;
    ResultType type = CharacterResult;
    int width = 0; // character results
    const XbDbf::Field *field = nullptr;
    XbDbf::Field fieldCopy; // the field, owned, so the expression outlives the list
    QByteArray literal;
    double number = 0;
    int arg1 = 0, arg2 = 0; // STR length/decimals, LEFT/PADR n, SUBSTR start/length
    // UPPER, DTOS, STR, LEFT, PADR and SUBSTR use kids[0]; AddOp has exactly two kids, ConcatOp
    // two or more.
    std::vector<std::unique_ptr<Node>> kids;

    void chars(const char *record, QByteArray &out) const;
    double num(const char *record) const;
    bool logical(const char *record) const;
};

namespace {

// Julian day of a "YYYYMMDD" text, 0 when blank or not a date.
double julianOf(const char *d)
{
    // Reads exactly 8 bytes. Blanks, any non-digit, or digits that are no real day such as
    // "00000000" give 0, so an empty date keys as 0.
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    int pos = 0;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++pos) {
            if (d[pos] < '0' || d[pos] > '9')
                return 0;
            parts[p] = parts[p] * 10 + (d[pos] - '0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    return date.isValid() ? double(date.toJulianDay()) : 0;
}

QByteArray dtos(double julian)
{
    // 0 or less is the empty date; a fractional day from a T field is dropped by the cast.
    if (julian <= 0)
        return QByteArray(8, ' ');
    return XbCodec::dateText(QDate::fromJulianDay(qint64(julian)));
}

class Parser
{
public:
    Parser(const QString &text, const QList<XbDbf::Field> &fields)
        : m_text(text)
        , m_fields(fields)
    { }

    // After the expression only blanks may follow; positions in messages count from 1.
    std::unique_ptr<XbExpression::Node> parseAll()
    {
        auto node = parseExpr();
        skipBlanks();
        if (m_pos != m_text.size())
            fail(QStringLiteral("unexpected text at position %1").arg(m_pos + 1));
        return node;
    }

private:
    using Node = XbExpression::Node;

    [[noreturn]] void fail(const QString &what) const
    {
        // Each parse error throws UsageError with no file name and the whole expression text.
        throw CorvaneError(CorvaneError::UsageError, QString(),
                           QStringLiteral("The key expression \"%1\" cannot be used: %2.").arg(m_text, what));
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool accept(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(QChar c)
    {
        if (!accept(c))
            fail(QStringLiteral("'%1' expected at position %2").arg(c).arg(m_pos + 1));
    }

    std::unique_ptr<Node> parseExpr()
    {
        // Each parenthesis or function argument enters parseExpr again; past 32 levels parsing
        // stops with an error.
        if (++m_depth > 32)
            fail(QStringLiteral("it is nested too deeply"));
        auto left = parseTerm();
        // Character plus character grows one flat ConcatOp, so A+B+C is a single node with three
        // kids and the summed width; numbers nest AddOp nodes from the left. Dates, logicals and
        // mixed kinds cannot be joined.
        while (accept(QLatin1Char('+'))) {
            auto right = parseTerm();
            if (left->type == XbExpression::CharacterResult && right->type == XbExpression::CharacterResult) {
                if (left->op != Node::ConcatOp) {
                    auto concat = std::make_unique<Node>();
                    concat->op = Node::ConcatOp;
                    concat->type = XbExpression::CharacterResult;
                    concat->width = left->width;
                    concat->kids.push_back(std::move(left));
                    left = std::move(concat);
                }
                left->width += right->width;
                left->kids.push_back(std::move(right));
            } else if (left->type == XbExpression::NumericResult
                       && right->type == XbExpression::NumericResult) {
                auto add = std::make_unique<Node>();
                add->op = Node::AddOp;
                add->type = XbExpression::NumericResult;
                add->kids.push_back(std::move(left));
                add->kids.push_back(std::move(right));
                left = std::move(add);
            } else {
                fail(QStringLiteral("\"+\" joins values of different kinds"));
            }
            // Checked after each join, so an overlong key fails as soon as it passes 240.
            if (left->width > 240)
                fail(QStringLiteral("the key is longer than 240 characters"));
        }
        --m_depth;
        return left;
    }

    int parseInt()
    {
        // Only a run of digits is read, so a sign or decimal point is left for the caller's next
        // expect() to reject.
        skipBlanks();
        const int start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
            ++m_pos;
        if (start == m_pos)
            fail(QStringLiteral("a number expected at position %1").arg(start + 1));
        bool ok = false;
        const int v = m_text.mid(start, m_pos - start).toInt(&ok);
        if (!ok || v > 255)
            fail(QStringLiteral("the number at position %1 is too large").arg(start + 1));
        return v;
    }

    std::unique_ptr<Node> parseTerm()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("it ends too early"));
        const QChar c = m_text.at(m_pos);
        auto node = std::make_unique<Node>();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A text runs to the next quote of the same kind, with no escape; the bytes from
            // Cp1252::fromUnicode fix its width.
            const int end = int(m_text.indexOf(c, m_pos + 1));
            if (end < 0)
                fail(QStringLiteral("a text is not closed"));
            node->op = Node::LiteralOp;
            node->literal = Cp1252::fromUnicode(QStringView(m_text).mid(m_pos + 1, end - m_pos - 1));
            node->width = int(node->literal.size());
            m_pos = end + 1;
            return node;
        }
        if (c == QLatin1Char('(')) {
            ++m_pos;
            auto inner = parseExpr();
            expect(QLatin1Char(')'));
            return inner;
        }
        if (c.isDigit()) {
            const int start = m_pos;
            while (m_pos < m_text.size()
                   && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            node->op = Node::NumberOp;
            node->type = XbExpression::NumericResult;
            node->number = m_text.mid(start, m_pos - start).toDouble();
            return node;
        }
        if (!c.isLetter() && c != QLatin1Char('_'))
            fail(QStringLiteral("unexpected '%1' at position %2").arg(c).arg(m_pos + 1));
        QString name = identifier();
        skipBlanks();
        // An alias such as a->NAME is skipped; only the name after the arrow is looked up.
        if (m_text.mid(m_pos, 2) == QLatin1String("->")) {
            m_pos += 2;
            name = identifier();
            skipBlanks();
        }
        // A '(' after the name, blanks allowed, makes a function call; names are upper-cased, so
        // function names ignore case.
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('(')) {
            ++m_pos;
            return parseFunction(name.toUpper());
        }
        // Names match ignoring case and the first match wins. C fields give character results of
        // their length, T fields numbers; memo and other types cannot be keyed.
        for (const XbDbf::Field &f : m_fields) {
            if (f.def.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            node->op = Node::FieldOp;
            node->fieldCopy = f;
            switch (f.def.type) {
            case 'C':
                node->type = XbExpression::CharacterResult;
                node->width = f.def.length;
                break;
            case 'D':
                node->type = XbExpression::DateResult;
                break;
            case 'L':
                node->type = XbExpression::LogicalResult;
                break;
            case 'N':
            case 'F':
            case 'I':
            case 'B':
            case 'Y':
            case 'T':
                node->type = XbExpression::NumericResult;
                break;
            default:
                fail(QStringLiteral("field %1 cannot be part of a key").arg(f.def.name));
            }
            return node;
        }
        fail(QStringLiteral("the table has no field %1").arg(name));
    }

    QString identifier()
    {
        skipBlanks();
        const int start = m_pos;
        while (m_pos < m_text.size()
               && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
            ++m_pos;
        if (start == m_pos)
            fail(QStringLiteral("a name expected at position %1").arg(start + 1));
        return m_text.mid(start, m_pos - start);
    }

    std::unique_ptr<Node> parseFunction(const QString &name)
    {
        auto node = std::make_unique<Node>();
        // The first argument is parsed in full before the name is checked, so an unknown function
        // is reported only after its argument parses.
        node->kids.push_back(parseExpr());
        Node *arg = node->kids.front().get();
        auto needs = [&](XbExpression::ResultType t) {
            if (arg->type != t)
                fail(QStringLiteral("%1() is given a value of the wrong kind").arg(name));
        };
        if (name == QLatin1String("UPPER")) {
            needs(XbExpression::CharacterResult);
            node->op = Node::UpperOp;
            node->width = arg->width;
        } else if (name == QLatin1String("DTOS")) {
            needs(XbExpression::DateResult);
            node->op = Node::DtosOp;
            node->width = 8;
        } else if (name == QLatin1String("STR")) {
            needs(XbExpression::NumericResult);
            node->op = Node::StrOp;
            // Defaults are length 10 and 0 decimals. Example: STR(N, 6, 2) has width 6.
            node->arg1 = 10;
            node->arg2 = 0;
            if (accept(QLatin1Char(','))) {
                node->arg1 = parseInt();
                if (accept(QLatin1Char(',')))
                    node->arg2 = parseInt();
            }
            if (node->arg1 < 1)
                fail(QStringLiteral("STR() needs a length of at least 1"));
            node->width = node->arg1;
        } else if (name == QLatin1String("LEFT") || name == QLatin1String("PADR")) {
            needs(XbExpression::CharacterResult);
            node->op = name == QLatin1String("LEFT") ? Node::LeftOp : Node::PadrOp;
            expect(QLatin1Char(','));
            node->arg1 = parseInt();
            // LEFT never widens past its argument; PADR always gives n bytes. Example: LEFT(NAME,
            // 30) on a 20-wide NAME has width 20.
            node->width = node->op == Node::LeftOp ? qMin(node->arg1, arg->width) : node->arg1;
        } else if (name == QLatin1String("SUBSTR")) {
            needs(XbExpression::CharacterResult);
            node->op = Node::SubstrOp;
            expect(QLatin1Char(','));
            // A start below 1 counts as 1, and the default length is what remains from the start.
            // Example: SUBSTR(CODE, 3) on a 10-wide CODE has width 8, SUBSTR(CODE, 3, 20) is
            // capped at 8, and a start past the end gives width 0.
            node->arg1 = qMax(1, parseInt());
            node->arg2 = qMax(0, arg->width - node->arg1 + 1);
            if (accept(QLatin1Char(',')))
                node->arg2 = qMin(parseInt(), node->arg2);
            node->width = node->arg2;
        } else {
            fail(QStringLiteral("the function %1() is not supported").arg(name));
        }
        expect(QLatin1Char(')'));
        // Every function, DTOS and STR included, yields character text.
        node->type = XbExpression::CharacterResult;
        if (node->width > 240)
            fail(QStringLiteral("the key is longer than 240 characters"));
        return node;
    }

    QString m_text;
    const QList<XbDbf::Field> &m_fields;
    int m_pos = 0;
    int m_depth = 0;
};

// Points every field node at its own copy of the field.
void bindFields(XbExpression::Node *node)
{
    // Runs once the tree is complete; nodes sit behind unique_ptr and are not moved, so each field
    // pointer into its own node stays valid.
    if (node->op == XbExpression::Node::FieldOp)
        node->field = &node->fieldCopy;
    for (auto &kid : node->kids)
        bindFields(kid.get());
}

} // namespace

void XbExpression::Node::chars(const char *record, QByteArray &out) const
{
    switch (op) {
    case FieldOp:
        // Each op appends exactly its parse-time width: a field its length, a literal its size.
        out.append(record + field->offset, field->def.length);
        return;
    case LiteralOp:
        out.append(literal);
        return;
    case UpperOp: {
        // Only the bytes the child appends are upper-cased; earlier output is left as it was.
        const qsizetype start = out.size();
        kids[0]->chars(record, out);
        XbCodec::upperAscii(out.data() + start, out.size() - start);
        return;
    }
    case DtosOp:
        out.append(dtos(kids[0]->num(record)));
        return;
    case StrOp:
        out.append(XbCodec::strText(kids[0]->num(record), arg1, arg2));
        return;
    case LeftOp:
    case PadrOp:
    case SubstrOp: {
        QByteArray inner;
        kids[0]->chars(record, inner);
        // SUBSTR's start counts from 1; LEFT and PADR start at 0. Example: PADR(CODE, 8) on a
        // 5-wide CODE adds 3 blanks.
        const int start = op == SubstrOp ? arg1 - 1 : 0;
        QByteArray part = inner.mid(start, width);
        if (part.size() < width)
            part.append(QByteArray(width - part.size(), ' '));
        out.append(part);
        return;
    }
    case ConcatOp:
        for (const auto &kid : kids)
            kid->chars(record, out);
        return;
    default:
        Q_ASSERT(false);
    }
}

double XbExpression::Node::num(const char *record) const
{
    switch (op) {
    case FieldOp:
        // D fields read as Julian days, 0 when blank; T fields add the time as a fraction of a
        // day, so noon adds 0.5.
        if (field->def.type == 'D')
            return julianOf(record + field->offset);
        if (field->def.type == 'T') {
            QDate day;
            const qint64 ms = XbField::dateTimeMsecs(*field, record, &day);
            return day.isValid() ? double(day.toJulianDay()) + double(ms) / 86400000.0 : 0;
        }
        return XbField::number(*field, record);
    case NumberOp:
        return number;
    case AddOp:
        return kids[0]->num(record) + kids[1]->num(record);
    default:
        Q_ASSERT(false);
        return 0;
    }
}

bool XbExpression::Node::logical(const char *record) const
{
    // Only a field node can be logical; an unknown value (-1) counts as false.
    return op == FieldOp && XbField::logical(*field, record) == 1;
}

XbExpression::XbExpression() = default;
XbExpression::~XbExpression() = default;
XbExpression::XbExpression(XbExpression &&) noexcept = default;
XbExpression &XbExpression::operator=(XbExpression &&) noexcept = default;

XbExpression XbExpression::parse(const QString &text, const QList<XbDbf::Field> &fields)
{
    XbExpression e;
    e.m_text = text;
    Parser parser(text, fields);
    e.m_root = parser.parseAll();
    bindFields(e.m_root.get());
    // A character expression of width 0, such as an empty text, would give empty keys, so it is
    // refused.
    if (e.m_root->type == CharacterResult && e.m_root->width == 0)
        throw CorvaneError(CorvaneError::UsageError, QString(),
                           QStringLiteral("The key expression \"%1\" gives empty keys.").arg(text));
    return e;
}

XbExpression::ResultType XbExpression::resultType() const
{
    return m_root ? m_root->type : CharacterResult;
}

int XbExpression::keyLength() const
{
    // Numeric and date keys are the 8 bytes of encodeNumber; logical keys are one byte.
    if (!m_root)
        return 0;
    switch (m_root->type) {
    case CharacterResult:
        return m_root->width;
    case LogicalResult:
        return 1;
    default:
        return 8;
    }
}

bool XbExpression::isIntegerValued() const
{
    if (!m_root || m_root->op != Node::FieldOp)
        return false;
    const XbFieldDef &def = m_root->field->def;
    return def.type == 'I' || ((def.type == 'N' || def.type == 'F') && def.decimals == 0);
}

QByteArray XbExpression::encodeNumber(double value)
{
    if (value == 0.0)
        value = 0.0; // -0 sorts as 0
    // Unsigned big-endian bytes then sort in numeric order: positives get the sign bit set and
    // sort above negatives, negatives are inverted so a larger magnitude sorts lower. Example:
    // 1.0, bits 0x3FF0..., becomes 0xBFF0...; -1.0, bits 0xBFF0..., becomes 0x400F....
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    if (value < 0)
        bits = ~bits;
    else
        bits ^= quint64(1) << 63;
    QByteArray key(8, Qt::Uninitialized);
    qToBigEndian<quint64>(bits, key.data());
    return key;
}

double XbExpression::decodeNumber(const QByteArray &key)
{
    // Reverses encodeNumber: a set top bit marks a value that was positive. Keys shorter than 8
    // bytes decode as 0.
    if (key.size() < 8)
        return 0;
    quint64 bits = qFromBigEndian<quint64>(key.constData());
    if (bits & (quint64(1) << 63))
        bits ^= quint64(1) << 63;
    else
        bits = ~bits;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

QByteArray XbExpression::key(const char *record) const
{
    Q_ASSERT(m_root);
    switch (m_root->type) {
    case CharacterResult: {
        QByteArray out;
        out.reserve(m_root->width);
        m_root->chars(record, out);
        // Padding or cutting to width gives every character key the same length.
        if (out.size() != m_root->width)
            out.resize(m_root->width, ' ');
        return out;
    }
    case NumericResult:
    case DateResult:
        return encodeNumber(m_root->num(record));
    case LogicalResult:
        return QByteArray(1, m_root->logical(record) ? 'T' : 'F');
    }
    return QByteArray();
}

void XbExpression::appendKey(const char *record, QByteArray *out) const
{
    Q_ASSERT(m_root);
    if (m_root->type != CharacterResult) {
        out->append(key(record));
        return;
    }
    // For character keys the bytes go straight into out, and the resize touches only the bytes
    // added after start.
    const qsizetype start = out->size();
    m_root->chars(record, *out);
    if (out->size() != start + m_root->width)
        out->resize(start + m_root->width, ' ');
}

QList<XbExpression::Part> XbExpression::parts() const
{
    QList<Part> list;
    if (!m_root)
        return list;
    // Only a top-level ConcatOp is split, each kid one part with its type and width; any other
    // root is a single part of keyLength() bytes.
    if (m_root->op == Node::ConcatOp) {
        for (const auto &kid : m_root->kids)
            list.append({kid->type, kid->width});
    } else {
        list.append({m_root->type, keyLength()});
    }
    return list;
}

QByteArray XbExpression::searchKey(const QVariantList &values) const
{
    const QList<Part> ps = parts();
    QByteArray key;
    // Each value fills its part; the last value is cut but left short, so the key is a prefix of
    // the full key. Example: parts 10 and 8 wide with values "AB" and "X" give "AB", 8 blanks,
    // then "X".
    for (int i = 0; i < values.size() && i < ps.size(); ++i) {
        const QVariant &v = values.at(i);
        const bool last = i == values.size() - 1;
        switch (m_root->type == CharacterResult ? CharacterResult : ps.at(i).type) {
        case CharacterResult: {
            QByteArray part;
            // A QDate becomes DTOS()-style yyyyMMdd text and a QByteArray is taken as it is;
            // anything else goes through Cp1252::fromUnicode.
            if (v.typeId() == QMetaType::QDate)
                part = XbCodec::dateText(v.toDate());
            else if (v.typeId() == QMetaType::QByteArray)
                part = v.toByteArray();
            else
                part = Cp1252::fromUnicode(v.toString());
            const int width = ps.at(i).width;
            if (part.size() > width)
                part.truncate(width);
            if (!last && part.size() < width)
                part.append(QByteArray(width - part.size(), ' '));
            key.append(part);
            break;
        }
        case NumericResult:
            key.append(encodeNumber(v.toDouble()));
            break;
        case DateResult: {
            const QDate d = v.toDate();
            // An invalid date keys as 0, like a blank date field.
            key.append(encodeNumber(d.isValid() ? double(d.toJulianDay()) : 0.0));
            break;
        }
        case LogicalResult:
            key.append(v.toBool() ? 'T' : 'F');
            break;
        }
    }
    // Values beyond the number of parts are skipped by the loop; the whole key is cut to
    // keyLength().
    if (key.size() > keyLength())
        key.truncate(keyLength());
    return key;
}
