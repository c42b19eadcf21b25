/*
 * Decides which characters make up the word AutoPaste completes, finds the word around a caret,
 * and cuts a selection down to its lookup key.
 */
#include "AutoFill.h"

namespace AutoFill {

bool isWordCharacter(QChar c)
{
    const char16_t code = c.unicode();
    if (code == u'\'' || (code >= u'0' && code <= u'9'))
        return true;
    if (code < 65 || code == u'_' || code == 253 || code == 254)
        return false;
    // The boxes as the editor shows Wingdings boxes, and the object
    // replacement character of pictures and field marks.
    switch (code) {
    case 0x2610:
    case 0x2611:
    case 0x2612:
    case 0x2714:
    case QChar::ObjectReplacementCharacter:
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
    case QChar::Nbsp:
        return false;
    default:
        return true;
    }
}

Span wordAt(const QString &text, int position)
{
    // The position is clamped first, so a caret out of range reads as the nearest end. For "a cat"
    // at 5 the scan goes back to 2 and gives {2, 3}; empty text gives {0, 0}.
    position = qBound(0, position, int(text.size()));
    int start = position;
    while (start > 0 && isWordCharacter(text.at(start - 1)))
        --start;
    int end = position;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    return {start, end - start};
}

QString selectionKey(const QString &selection)
{
    return selection.left(50);
}

} // namespace AutoFill
