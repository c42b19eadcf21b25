/*
    RTF reader.

    Format notes (RTF 1.9.1, as far as this reader needs them)

    An RTF document is one group, {\rtf1 ...}: groups in braces hold text
    and control words; a group saves the character, paragraph and
    destination state and restores it at "}".  A destination is a group
    whose text is not document text (the font table, a picture, a field
    instruction); its first word names it.  The files of the reader:

      RtfTokenizer.cpp      tokens: groups, control words, \'hh, \uN, \binN
      RtfControlWords.cpp   the words of the text in one sorted table;
                            paragraph borders, sections
      RtfTextOutput.cpp     runs of text, character and paragraph formats
      RtfFontTable.cpp      \fonttbl and code pages
      RtfColourTable.cpp    \colortbl
      RtfLists.cpp          \listtable, \listoverridetable, \pn
      RtfPictures.cpp       \pict
      RtfFields.cpp         \field, \fldinst, \formfield
      RtfNotes.cpp          \bkmkstart, \footnote
      RtfParts.cpp          \header, \footer and their variants
      RtfTableBuilder.cpp   \trowd, cell definitions, QTextTable

    Every other destination, starred or listed as skipped, is skipped
    with everything it holds; the style sheet too (text carries its
    formatting in direct properties).

    Limits
      MaxGroupDepth groups are tracked (deeper groups are read with the
      state of the last tracked one), tables nest at most MaxTableDepth
      deep, fields MaxFieldDepth deep, a number is at most 10 digits and is
      clamped to +-2^31, a picture holds at most MaxPictureBytes.
*/
#include "RtfReader_p.h"

void RtfReader::Private::problem(const QString &text)
{
    status = qMax(status, RtfReader::DamagedError);
    if (problems.size() < MaxProblems)
        problems += text + QStringLiteral(" (at byte %1)").arg(pos);
}

// A number of a control word held to its range; out of range is damage.
int RtfReader::Private::checked(const QByteArray &word, int low, int value, int high)
{
    if (value < low || value > high) {
        problem(QStringLiteral("Value %1 of \\%2 out of range").arg(value).arg(QString::fromLatin1(word)));
        return qBound(low, value, high);
    }
    return value;
}

void RtfReader::Private::openGroup()
{
    if (groups.size() >= size_t(MaxGroupDepth)) {
        if (untrackedDepth == 0)
            problem(QStringLiteral("Groups nested deeper than %1").arg(MaxGroupDepth));
        ++untrackedDepth;
        return;
    }
    pendingStar = false;
    groups.push_back(state);
    state.outputDepth = 0;
}

void RtfReader::Private::closeGroup()
{
    if (untrackedDepth > 0) {
        --untrackedDepth;
        return;
    }
    if (groups.empty()) {
        problem(QStringLiteral("Closing brace without group"));
        return;
    }
    const Destination leaving = state.dest;
    const bool leavingPart = state.outputDepth > 0;
    if (leaving == Destination::FontEntry || leaving == Destination::FontTable)
        flushFontEntry();
    if (leaving == Destination::FontEntry || leaving == Destination::FontTable
        || leaving == Destination::ColorTable)
        formatCache.clear(); // formats name fonts and colours
    if (leaving == Destination::Pict)
        endPict();
    if (leaving == Destination::ListLevel)
        currentList.levels.push_back(currentLevel);
    if (leaving == Destination::List && currentListId != 0 && listDefs.size() < 1024)
        listDefs[currentListId] = currentList;
    if (leaving == Destination::ListOverride && currentOverrideLs > 0 && listOverrides.size() < 4096)
        listOverrides[currentOverrideLs] = currentOverrideList;
    if (leaving == Destination::Footnote && groups.back().dest != Destination::Footnote) {
        if (noteDocument == out->document && noteMark >= 0
            && noteMark < out->document->characterCount() - 1) {
            QTextCursor mark(out->document);
            mark.setPosition(noteMark);
            mark.setPosition(noteMark + 1, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setProperty(RichText::FootnoteText, footnoteText.simplified());
            mark.mergeCharFormat(format);
        }
        noteMark = -1;
    }
    if (leaving == Destination::Bookmark && !bookmarkName.isEmpty() && pendingBookmarks.size() < 64) {
        flushRun();
        pendingBookmarks += bookmarkName.trimmed();
    }
    const int depth = int(groups.size());
    if (leavingPart)
        endPart();
    const ParaState inner = state.para;
    state = groups.back();
    groups.pop_back();
    if (leaving == Destination::PnText) {
        // The legacy list definition belongs to the paragraph around it.
        state.para.legacyList = inner.legacyList;
        state.para.legacyStyle = inner.legacyStyle;
        state.para.legacyStart = inner.legacyStart;
        state.para.legacyTextBefore = pnBefore;
        state.para.legacyTextAfter = pnAfter;
    }
    if (!fields.empty() && fields.back().depth == depth)
        endField(); // the closing brace of the \field group itself
}

void RtfReader::Private::read(RichDocument *target)
{
    document = target;
    qsizetype start = 0;
    while (start < data.size()
           && (data[start] == ' ' || data[start] == '\r' || data[start] == '\n' || data[start] == '\t'))
        ++start;
    if (start >= data.size())
        return; // empty input: an empty document
    if (!data.mid(start, 5).startsWith("{\\rtf")) {
        status = RtfReader::NotRtfError;
        problems += QStringLiteral("The data is not an RTF document: it does not start with {\\rtf.");
        return;
    }
    pos = start;
    auto body = std::make_unique<Output>();
    body->document = document->body();
    body->cursor = QTextCursor(document->body());
    outputs.push_back(std::move(body));
    out = outputs.back().get();
    state.chr.font = defaultFont;
    std::vector<QTextCursor> editing;
    for (int i = 0; i < RichDocument::PartCount; ++i) {
        QTextDocument *part = document->part(RichDocument::Part(i));
        part->setUndoRedoEnabled(false);
        // Inside an edit block QTextCursor skips laying out each insert.
        editing.emplace_back(part);
        editing.back().beginEditBlock();
    }
    run();
    if (!groups.empty() || untrackedDepth > 0) {
        problem(
            QStringLiteral("The document ends inside %1 open group(s)").arg(groups.size() + untrackedDepth));
        untrackedDepth = 0;
        while (!groups.empty())
            closeGroup();
    }
    while (outputs.size() > 1)
        endPart();
    flushRun();
    finishOutput();
    for (QTextCursor &cursor : editing)
        cursor.endEditBlock();
    for (int i = 0; i < RichDocument::PartCount; ++i)
        document->part(RichDocument::Part(i))->setUndoRedoEnabled(true);
    document->setPageSetup(setup);
}

RtfReader::RtfReader(const QByteArray &rtf)
    : d(std::make_unique<Private>(rtf))
{ }

RtfReader::~RtfReader() = default;

void RtfReader::read(RichDocument *document)
{
    d->read(document);
}

RtfReader::Status RtfReader::status() const
{
    return d->status;
}

QStringList RtfReader::problems() const
{
    return d->problems;
}
