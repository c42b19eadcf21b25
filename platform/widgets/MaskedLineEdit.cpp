/*
 * Gives a QLineEdit an edit mask written in its own notation. toInputMask translates that notation
 * into a Qt input mask. storedText and setStoredText convert between the shown text and a stored
 * form in which empty input places are spaces. m_editMask and m_upperCase together decide the
 * mask, so any change to either goes through applyMask.
 */
#include "MaskedLineEdit.h"

namespace {

// Which places of a Qt input mask are literals (the rest take input).
QList<bool> literalPlaces(const QString &inputMask)
{
    // Only the part before the first ';' is examined; the blank character is ignored.
    const QString mask = inputMask.section(u';', 0, 0);
    const QString inputChars = QStringLiteral("AaNnXx90Dd#HhBb");
    QList<bool> places;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // Case modifiers take no place in the text, so they add no entry.
        if (c == u'>' || c == u'<' || c == u'!')
            continue;
        // An escaped character takes one literal place, and the loop skips past it.
        if (c == u'\\') {
            ++i;
            places.append(true);
            continue;
        }
        places.append(!inputChars.contains(c));
    }
    return places;
}

} // namespace

MaskedLineEdit::MaskedLineEdit(QWidget *parent)
    : QLineEdit(parent)
{ }

// Example: "000-00;1;_" gives "999-99;_". The middle field is not used, and a missing or empty
// third field makes the blank '_'.
QString MaskedLineEdit::toInputMask(const QString &editMask)
{
    // "mask;save literals;blank": Qt takes "mask;blank".
    const QStringList parts = editMask.split(u';');
    const QString mask = parts.value(0);
    const QString blank =
        parts.size() > 2 && !parts.at(2).isEmpty() ? parts.at(2).left(1) : QStringLiteral("_");

    // The place characters of the notation and Qt's for the same places.
    const QString notation = QStringLiteral("09#LlAaCc<");
    // Matched by index with the notation: '0' becomes '9' (a required digit), '9' becomes '0', 'L'
    // becomes 'A', 'C' becomes 'X', and so on.
    const QString qtMask = QStringLiteral("90#AaNnXx<");
    // Characters Qt reads as mask characters but the notation as literals.
    const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case u'\\':
            if (i + 1 < mask.size()) {
                const QChar literal = mask.at(++i);
                out += qtSpecial.contains(literal) ? QString(u'\\') + literal : QString(literal);
            }
            break;
        case u'>':
            // The pair "><" becomes Qt's '!', which turns case conversion off.
            if (i + 1 < mask.size() && mask.at(i + 1) == u'<') {
                out += u'!';
                ++i;
            } else {
                out += u'>';
            }
            break;
        // A lone '!' has no Qt counterpart here and is dropped.
        case u'!':
            break;
        default: {
            const qsizetype at = notation.indexOf(c);
            if (at >= 0)
                out += qtMask.at(at);
            else
                out += qtSpecial.contains(c) ? QString(u'\\') + c : QString(c);
            break;
        }
        }
    }
    return out + u';' + blank;
}

void MaskedLineEdit::setEditMask(const QString &mask)
{
    // An unchanged mask keeps the current text; any other mask clears it.
    if (mask == m_editMask)
        return;
    m_editMask = mask;
    applyMask();
    clear();
}

void MaskedLineEdit::applyMask()
{
    if (m_editMask.isEmpty()) {
        setInputMask(QString());
        return;
    }
    // The '>' prefix makes Qt upper-case every input place.
    setInputMask((m_upperCase ? QStringLiteral(">") : QString()) + toInputMask(m_editMask));
}

QString MaskedLineEdit::storedText() const
{
    if (m_editMask.isEmpty())
        return text();
    // The blank is the text after the last ';' of the translated mask, so "999-99;_" gives '_'.
    const QString blank = toInputMask(m_editMask).section(u';', -1);
    QString shown = displayText();
    shown.replace(blank, QStringLiteral(" "));
    return shown;
}

void MaskedLineEdit::setStoredText(const QString &text)
{
    const QString value = m_upperCase ? text.toUpper() : text;
    if (m_editMask.isEmpty()) {
        setText(value);
        return;
    }
    // Blanks in input places are the empty places of the stored form: give
    // them back as the blank character so every later character keeps its
    // place.
    const QString mask = inputMask();
    // The blank is taken from the part of the mask after the last ';'.
    const QChar blank = mask.section(u';', -1).at(0);
    const QList<bool> literal = literalPlaces(mask);
    QString placed = value;
    // Example: with the mask "999-99;_", the stored "12 -4 " becomes "12_-4_". Place 3 is a
    // literal and is left untouched.
    for (qsizetype i = 0; i < placed.size() && i < literal.size(); ++i) {
        if (!literal.at(i) && placed.at(i) == u' ')
            placed[i] = blank;
    }
    setText(placed);
}

void MaskedLineEdit::setUpperCase(bool upper)
{
    if (upper == m_upperCase)
        return;
    // The stored text is read before the mask changes, because setInputMask reformats the current
    // text; it is then put back in the new case.
    const QString kept = storedText();
    m_upperCase = upper;
    applyMask();
    setStoredText(kept);
}
