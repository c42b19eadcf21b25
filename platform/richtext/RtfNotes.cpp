/*
    RTF reader: bookmarks and footnotes.

    Format notes

      \bkmkstart      bookmark name
      \footnote       {\footnote ... {\chftn} text} right after the mark
                      \chftn in the text: the note's plain text is kept on
                      the mark
*/
#include "RtfReader_p.h"

// A footnote is kept as its plain text on its reference mark: its
// words, \chftn as the note's number, paragraphs joined by a space.
void RtfReader::Private::footnoteWord(const ControlWord &word)
{
    const QByteArray &w = word.name;
    if (word.starred || isSkippedDestination(w) || is(w, "fldinst") || is(w, "pict") || is(w, "bkmkstart")) {
        setDestination(Destination::Skip);
    } else if (is(w, "par") || is(w, "line") || is(w, "tab") || is(w, "cell")) {
        footnoteText += QLatin1Char(' ');
    } else if (is(w, "chftn")) {
        footnoteText += QChar(u'0' + footnoteCount % 10);
    } else if (is(w, "u")) {
        addUnicode(word.param);
    } else if (is(w, "uc")) {
        state.uc = checked(w, 0, word.param, 10);
    } else if (const char16_t special = specialCharacter(w)) {
        footnoteText += QChar(special);
    }
}

void RtfReader::Private::beginFootnote(const ControlWord &w)
{
    // A footnote is read only in the text; elsewhere a starred one is
    // skipped and a plain one ignored.
    if (state.dest != Destination::Normal) {
        if (w.starred)
            skipGroup();
        return;
    }
    flushRun();
    footnoteText.clear();
    setDestination(Destination::Footnote);
}

void RtfReader::Private::addFootnoteMark()
{
    addChar(QChar(u'0' + (++footnoteCount % 10)));
    // The mark is inserted at once, so the note that follows can be put on
    // it.
    flushRun();
    noteMark = out->document->characterCount() > 1 ? out->cursor.position() - 1 : -1;
    noteDocument = out->document;
}

void RtfReader::Private::beginBookmark()
{
    bookmarkName.clear();
    setDestination(Destination::Bookmark);
}
