#pragma once

#include <QString>

/*
    The word AutoPaste completes: letters, digits and the apostrophe.  A
    character of code 65 or above is a letter except the underscore, the
    two check-box characters (253, 254, and the glyphs the editor shows for
    boxes) and the editor's object characters; below 65 only the digits and
    the apostrophe belong to a word.
*/
namespace AutoFill {

bool isWordCharacter(QChar c);

struct Span
{
    int start = 0;
    int length = 0;
    bool isEmpty() const { return length == 0; }
};

// The word that touches `position` in `text` (the caret inside the word or
// right after it); empty when none does.
Span wordAt(const QString &text, int position);

// The key a selection gives: its first 50 characters as typed.
QString selectionKey(const QString &selection);

} // namespace AutoFill
