#pragma once

#include "XbDbf.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

/*
    Index key expressions, the subset our tables and other programs' tables of
    the same kind use:

        expr   := term { "+" term }
        term   := FIELD | "text" | 'text' | number
                | UPPER(expr) | DTOS(expr) | STR(expr [, len [, dec]])
                | LEFT(expr, n) | PADR(expr, n) | SUBSTR(expr, start [, n])
                | "(" expr ")"

    Names are matched without regard to case; "FIELD->NAME" and "ALIAS->NAME"
    are read as NAME.  "+" joins character values and adds numbers.  UPPER
    changes the ASCII letters a-z only, as the FoxPro-compatible engine that
    shares our files does with its default code page, so keys of accented
    letters match its tags byte for byte.

    Keys (what the CDX file stores, all keyLength() bytes):
      character  the bytes, blank-padded
      numeric    an IEEE double, big-endian, with the sign bit flipped for
                 values >= 0 and every bit flipped for values < 0, so that
                 byte order is numeric order
      date       the Julian day number as a numeric key (empty date = 0)
      logical    'T' or 'F'
*/
class XbExpression
{
public:
    enum ResultType {
        CharacterResult,
        NumericResult,
        DateResult,
        LogicalResult,
    };

    // Throws CorvaneError(UsageError) naming the expression and what is wrong.
    static XbExpression parse(const QString &text, const QList<XbDbf::Field> &fields);

    XbExpression();
    ~XbExpression();
    XbExpression(XbExpression &&) noexcept;
    XbExpression &operator=(XbExpression &&) noexcept;

    bool isValid() const { return m_root != nullptr; }
    QString text() const { return m_text; }
    ResultType resultType() const;
    int keyLength() const;
    // A numeric key whose values are whole numbers by their field's kind
    // (integer fields, numeric fields without decimals).
    bool isIntegerValued() const;

    // The key of a record (deleted flag at byte 0).
    QByteArray key(const char *record) const;
    // The same key appended to out: a bulk build makes hundreds of
    // thousands and keeps them in one array.
    void appendKey(const char *record, QByteArray *out) const;

    // The parts joined by the top-level "+": the type and the key width of
    // each, so a look-up with several values can build a key part by part.
    struct Part
    {
        ResultType type;
        int width;
    };
    QList<Part> parts() const;

    // A search key from values, one per part (fewer values search by a
    // prefix).  A last character value is not padded, so it matches every key
    // that begins with it.
    QByteArray searchKey(const QVariantList &values) const;

    static QByteArray encodeNumber(double value);
    static double decodeNumber(const QByteArray &key);

    struct Node;

private:
    std::unique_ptr<Node> m_root;
    QString m_text;
};
