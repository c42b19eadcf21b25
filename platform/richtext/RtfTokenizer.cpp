/*
    RTF reader: from bytes to tokens.

    Format notes

    Tokens
      {  }            open / close a group; a group saves the character,
                      paragraph and destination state and restores it at "}"
      \word[-N][ ]    control word: 1..32 ASCII letters, an optional signed
                      decimal parameter, one optional delimiting blank
      \'hh            one byte in the code page of the current font
                      (\fcharset) or of the document (\ansicpg, default 1252)
      \<other>        control symbol: \\ \{ \} \~ (nbsp) \- (soft hyphen)
                      \_ (non-breaking hyphen) \* (next word is an optional
                      destination: skip the group when the word is unknown)
      \uN             one UTF-16 unit (negative N: N + 65536), followed by
                      \ucN (default 1) fallback characters that are skipped;
                      a fallback character is a byte, a \'hh or a control
                      word, and skipping stops at a brace
      \binN           N raw bytes follow
      CR, LF          ignored; other bytes are text in the current code page
*/
#include "RtfReader_p.h"

#include <climits>

// Reads a control word after the backslash; returns false for a control
// symbol (then symbol holds it).
bool RtfReader::Private::readControl(QByteArray &word, bool &hasParam, int &param, char &symbol)
{
    const qsizetype start = pos;
    while (pos < data.size() && pos - start < 32 && isAsciiLetter(data[pos]))
        ++pos;
    if (pos == start) {
        symbol = pos < data.size() ? data[pos++] : '\0';
        return false;
    }
    if (pos < data.size() && isAsciiLetter(data[pos])) {
        problem(QStringLiteral("Control word longer than 32 letters"));
        while (pos < data.size() && isAsciiLetter(data[pos]))
            ++pos;
    }
    word = data.mid(start, pos - start);
    hasParam = false;
    param = 0;
    bool negative = false;
    if (pos < data.size() && data[pos] == '-') {
        negative = true;
        ++pos;
    }
    qint64 value = 0;
    int digits = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
        if (digits < 10)
            value = value * 10 + (data[pos] - '0');
        ++digits;
        ++pos;
    }
    if (digits > 0) {
        hasParam = true;
        if (digits > 10 || value > qint64(INT_MAX)) {
            problem(QStringLiteral("Number out of range after \\%1").arg(QString::fromLatin1(word)));
            value = INT_MAX;
        }
        param = negative ? int(-value) : int(value);
    }
    if (pos < data.size() && data[pos] == ' ')
        ++pos;
    return true;
}

int RtfReader::Private::hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void RtfReader::Private::run()
{
    while (!atEnd()) {
        const char ch = data[pos];
        if (ch == '{') {
            ++pos;
            openGroup();
            continue;
        }
        if (ch == '}') {
            ++pos;
            if (skipFallback > 0)
                skipFallback = 0;
            const bool wasNestProps = nestPropsDepth == int(groups.size());
            closeGroup();
            if (wasNestProps) {
                inNestTableProps = false;
                nestPropsDepth = -1;
            }
            continue;
        }
        if (ch == '\\') {
            ++pos;
            QByteArray word;
            bool hasParam = false;
            int param = 0;
            char symbol = 0;
            if (readControl(word, hasParam, param, symbol)) {
                if (skipFallback > 0 && !is(word, "bin")) {
                    --skipFallback;
                    continue;
                }
                const bool starred = pendingStar;
                pendingStar = false;
                if (is(word, "nesttableprops")) {
                    inNestTableProps = true;
                    nestPropsDepth = int(groups.size());
                    continue;
                }
                controlWord(ControlWord {word, hasParam, param, starred});
                continue;
            }
            if (symbol == '\'') {
                int value = -1;
                if (pos + 1 < data.size()) {
                    const int hi = hexValue(data[pos]);
                    const int lo = hexValue(data[pos + 1]);
                    if (hi >= 0 && lo >= 0)
                        value = hi * 16 + lo;
                }
                if (value < 0) {
                    problem(QStringLiteral("Bad \\' escape"));
                    continue;
                }
                pos += 2;
                if (skipFallback > 0) {
                    --skipFallback;
                    continue;
                }
                textByte(char(value));
                continue;
            }
            if (skipFallback > 0) {
                --skipFallback;
                continue;
            }
            switch (symbol) {
            case '*':
                pendingStar = true;
                break;
            case '\\':
            case '{':
            case '}':
                textByte(symbol);
                break;
            case '~':
                if (state.dest == Destination::Normal)
                    addChar(QChar::Nbsp);
                else if (state.dest == Destination::Footnote)
                    footnoteText += QLatin1Char(' ');
                break;
            case '-':
                if (state.dest == Destination::Normal)
                    addChar(QChar::SoftHyphen);
                break;
            case '_':
                if (state.dest == Destination::Normal)
                    addChar(QChar(0x2011));
                break;
            case '\n':
            case '\r':
                if (state.dest == Destination::Normal)
                    endParagraph();
                break;
            case '\t':
                if (state.dest == Destination::Normal)
                    addChar(QLatin1Char('\t'));
                break;
            default:
                break;
            }
            continue;
        }
        if (skipFallback == 0 && (state.dest == Destination::Pict || state.dest == Destination::Normal)) {
            // Runs of plain bytes in bulk: picture hex and text.
            qsizetype end = pos;
            while (end < data.size() && data[end] != '\\' && data[end] != '{' && data[end] != '}'
                   && data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
                ++end;
            if (end > pos + 1) {
                textBytes(data.constData() + pos, end - pos);
                pos = end;
                continue;
            }
        }
        ++pos;
        if (ch == '\r' || ch == '\n')
            continue;
        if (skipFallback > 0) {
            --skipFallback;
            continue;
        }
        if (ch == '\0' && state.dest != Destination::Pict)
            continue;
        textByte(ch);
    }
}

void RtfReader::Private::readBinary(int length, QByteArray *target)
{
    if (length < 0) {
        problem(QStringLiteral("Negative \\bin length"));
        return;
    }
    qsizetype n = length;
    if (n > data.size() - pos) {
        problem(QStringLiteral("\\bin length beyond the end of the file"));
        n = data.size() - pos;
    }
    if (target && n <= MaxPictureBytes)
        *target = data.mid(pos, n);
    pos += n;
}
