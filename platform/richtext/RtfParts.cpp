/*
    RTF reader: headers and footers.

    Format notes

      \header \headerf \footer \footerf (and the l/r variants): the parts
      A header or footer group is read into its part of the document with
      the character and paragraph state reset; text and tables around it
      continue after it.  Headers and footers inside one another or inside
      a field are skipped.
*/
#include "RtfReader_p.h"

#include <QTextBlock>

void RtfReader::Private::beginPart(RichDocument::Part part)
{
    flushRun();
    QTextDocument *doc = document->part(part);
    if (doc->characterCount() > 1)
        doc->clear(); // a second header of the same kind replaces the first
    auto output = std::make_unique<Output>();
    output->document = doc;
    output->cursor = QTextCursor(doc);
    outputs.push_back(std::move(output));
    tablesStack.push_back({std::move(tables), std::move(tableParents)});
    tables.clear();
    tableParents.clear();
    out = outputs.back().get();
    ++partDepth;
}

void RtfReader::Private::endPart()
{
    flushRun();
    finishOutput();
    outputs.pop_back();
    tables = std::move(tablesStack.back().tables);
    tableParents = std::move(tablesStack.back().parents);
    tablesStack.pop_back();
    out = tables.empty() ? outputs.back().get() : tables.back()->cellOutput.get();
    --partDepth;
}

void RtfReader::Private::finishOutput()
{
    while (!tables.empty())
        finishTable();
    Output *o = outputs.back().get();
    out = o;
    if (o->blockStarted)
        endParagraphProperties();
    // The paragraph opened by the last \par holds nothing: drop it,
    // unless a table ends right before it (Qt keeps a block there).
    QTextBlock last = o->document->lastBlock();
    if (!o->blockStarted && last.length() <= 1 && last.previous().isValid()
        && !last.blockFormat().hasProperty(RichText::BlockBookmarks)
        && o->document->characterAt(last.position() - 1) != QChar(0xFDD1)) {
        // Merging keeps the second block's format: take the first's.
        const QTextBlock previous = last.previous();
        const QTextBlockFormat format = previous.blockFormat();
        const QTextCharFormat markFormat = previous.charFormat();
        QTextCursor cursor(last);
        cursor.deletePreviousChar();
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(markFormat);
    }
}

void RtfReader::Private::beginHeaderOrFooter(RichDocument::Part part)
{
    // Headers and footers are not read inside one another or in a field.
    if (partDepth > 0 || !fields.empty()) {
        setDestination(Destination::Skip);
        return;
    }
    beginPart(part);
    state.outputDepth = int(outputs.size());
    state.para = ParaState();
    state.chr = CharState();
    state.chr.font = defaultFont;
}
