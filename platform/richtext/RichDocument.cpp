/*
 * Holds a fixed array of PartCount RichTextPart documents that share one RichPageSetup, and moves
 * rich text into and out of them. Every page-setup change goes through setPageSetup, which applies
 * the tab-stop geometry to each part and emits pageSetupChanged. RTF text is parsed by RtfReader
 * into this object and produced by RtfWriter from it. Bookmarks are kept as format properties: on
 * the body's first character, or on its first block when that block has no text.
 */
#include "RichDocument.h"

#include "CorvaneError.h"
#include "RichTextFormat.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QFile>
#include <QFont>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>

namespace {

// The part's page geometry, so a QTextEdit or a layout of the part sees the
// text width of the page.
void applyGeometry(QTextDocument *document, const RichPageSetup &setup)
{
    // Page margins live in the page setup, so the QTextDocument itself adds no margin of its own.
    document->setDocumentMargin(0);
    QTextOption option = document->defaultTextOption();
    // A default tab stop below 15 twips, including 0 or a negative value, is raised to 15 before
    // conversion; 720 twips stays 720.
    option.setTabStopDistance(RichText::twipsToUnits(qMax(setup.defaultTabStop, 15)));
    document->setDefaultTextOption(option);
}

} // namespace

RichDocument::RichDocument(QObject *parent)
    : QObject(parent)
{
    // A fixed default, not the application font, so output does not depend
    // on the machine.
    const QFont font(QStringLiteral("Times New Roman"), 12);
    // Each part gets this object as its QObject parent, so the parts are deleted with it.
    for (auto &part : m_parts) {
        part = new RichTextPart(this);
        part->setDefaultFont(font);
    }
    for (int i = 0; i < PartCount; ++i)
        applyGeometry(m_parts[i], m_pageSetup);
}

// A default destructor is enough because the QObject parent deletes the parts.
RichDocument::~RichDocument() = default;

void RichDocument::setPageSetup(const RichPageSetup &setup)
{
    // An equal setup returns early, so the geometry is not reapplied and no signal is emitted.
    if (setup == m_pageSetup)
        return;
    m_pageSetup = setup;
    for (int i = 0; i < PartCount; ++i)
        applyGeometry(m_parts[i], m_pageSetup);
    Q_EMIT pageSetupChanged();
}

void RichDocument::setPageMargins(int left, int top, int right, int bottom)
{
    // Each of these setters copies the setup and changes only its own fields, so it goes through
    // setPageSetup's equality check and signal.
    RichPageSetup setup = m_pageSetup;
    setup.marginLeft = left;
    setup.marginTop = top;
    setup.marginRight = right;
    setup.marginBottom = bottom;
    setPageSetup(setup);
}

void RichDocument::setHeaderFooterDistances(int header, int footer)
{
    RichPageSetup setup = m_pageSetup;
    setup.headerDistance = header;
    setup.footerDistance = footer;
    setPageSetup(setup);
}

void RichDocument::setPageNumberOffset(int offset)
{
    RichPageSetup setup = m_pageSetup;
    setup.pageNumberOffset = offset;
    setPageSetup(setup);
}

void RichDocument::setDefaultTabStop(int twips)
{
    RichPageSetup setup = m_pageSetup;
    setup.defaultTabStop = twips;
    setPageSetup(setup);
}

void RichDocument::setTablesMayNotSplit(bool forbid)
{
    RichPageSetup setup = m_pageSetup;
    setup.tablesMayNotSplit = forbid;
    setPageSetup(setup);
}

QFont RichDocument::defaultFont() const
{
    return body()->defaultFont();
}

void RichDocument::setDefaultFont(const QFont &font)
{
    for (RichTextPart *part : m_parts)
        part->setDefaultFont(font);
}

void RichDocument::clear()
{
    for (int i = 0; i < PartCount; ++i) {
        m_parts[i]->clear();
        // Only the content is cleared; the page setup is kept, and its geometry is applied to the
        // emptied part again.
        applyGeometry(m_parts[i], m_pageSetup);
    }
}

bool RichDocument::isPartEmpty(Part which) const
{
    const QTextDocument *document = m_parts[which];
    // A part counts as empty only with one block, no child frames such as tables, and a block that
    // holds just its separator, is in no list and has no block bookmarks. So a blank paragraph
    // that carries a bookmark is not empty.
    if (document->blockCount() > 1)
        return false;
    if (!document->rootFrame()->childFrames().isEmpty())
        return false;
    const QTextBlock block = document->firstBlock();
    return block.length() <= 1 && !block.textList()
        && !block.blockFormat().hasProperty(RichText::BlockBookmarks);
}

bool RichDocument::isEmpty() const
{
    for (int i = 0; i < PartCount; ++i) {
        if (!isPartEmpty(Part(i)))
            return false;
    }
    return true;
}

QStringList RichDocument::loadRtf(const QByteArray &rtf)
{
    clear();
    // The setup is reset before reading, so any value the RTF does not set keeps its default.
    m_pageSetup = RichPageSetup();
    RtfReader reader(rtf);
    reader.read(this);
    for (int i = 0; i < PartCount; ++i) {
        applyGeometry(m_parts[i], m_pageSetup);
        // A fresh load is unmodified and cannot be undone back into the previous content.
        m_parts[i]->setModified(false);
        m_parts[i]->clearUndoRedoStacks();
    }
    Q_EMIT pageSetupChanged();
    // By now the document has already been cleared and the signal emitted. The first problem
    // becomes the message, and other problems are only returned.
    if (reader.status() == RtfReader::NotRtfError)
        throw CorvaneError(CorvaneError::FormatError, QString(), reader.problems().value(0));
    return reader.problems();
}

QByteArray RichDocument::toRtf() const
{
    return RtfWriter().write(*this);
}

QStringList RichDocument::loadRtfFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::IoError, fileName, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CorvaneError(CorvaneError::IoError, fileName, file.errorString());
    try {
        return loadRtf(bytes);
    } catch (const CorvaneError &error) {
        // loadRtf's error names no file, so it is thrown again with the file name and its kind and
        // message kept.
        throw CorvaneError(error.kind(), fileName, error.message());
    }
}

void RichDocument::saveRtfFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file, and the target is replaced only by a successful
    // commit. When an exception leaves before the commit, the target is not touched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw CorvaneError(CorvaneError::IoError, fileName, file.errorString());
    const QByteArray bytes = toRtf();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw CorvaneError(CorvaneError::IoError, fileName, file.errorString());
}

void RichDocument::copyFrom(const RichDocument &other)
{
    // Copying into itself would clear the source before reading it.
    if (&other == this)
        return;
    clear();
    for (int i = 0; i < PartCount; ++i) {
        QTextCursor cursor(m_parts[i]);
        cursor.insertFragment(QTextDocumentFragment(other.m_parts[i]));
        // insertFragment merges the first block into the empty one; take
        // the block format of the source's first block back.
        QTextCursor first(m_parts[i]);
        RichText::copyBlockFormat(first, other.m_parts[i]->firstBlock());
        m_parts[i]->setDefaultFont(other.m_parts[i]->defaultFont());
    }
    // setPageSetup skips the geometry when the setup is already equal, and clear() does not reset
    // it either, so the loop below applies it in every case.
    setPageSetup(other.m_pageSetup);
    for (int i = 0; i < PartCount; ++i)
        applyGeometry(m_parts[i], m_pageSetup);
}

void RichDocument::appendBody(const RichDocument &other)
{
    // An empty source body adds nothing, not even a paragraph break.
    if (other.isPartEmpty(Body))
        return;
    QTextCursor cursor(body());
    cursor.movePosition(QTextCursor::End);
    const bool wasEmpty = isPartEmpty(Body);
    // A non-empty body gets a new paragraph so the appended text starts on its own line. An empty
    // body takes the fragment into its existing empty block.
    if (!wasEmpty)
        cursor.insertBlock(QTextBlockFormat(), other.body()->firstBlock().charFormat());
    // Records where the source's first block lands, so that block's format can be copied back
    // there after the merge.
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(other.body()));
    QTextCursor first(body());
    first.setPosition(start);
    RichText::copyBlockFormat(first, other.body()->firstBlock());
}

void RichDocument::setPart(Part part, const RichDocument &source, Part sourcePart)
{
    RichTextPart *target = m_parts[part];
    const RichTextPart *from = source.m_parts[sourcePart];
    // Setting a part from itself would clear it before the copy.
    if (target == from)
        return;
    target->clear();
    QTextCursor cursor(target);
    cursor.insertFragment(QTextDocumentFragment(from));
    QTextCursor first(target);
    RichText::copyBlockFormat(first, from->firstBlock());
    // The geometry comes from this document's setup, not the source's.
    applyGeometry(target, m_pageSetup);
}

void RichDocument::insertBookmark(const QString &name)
{
    QTextBlock block = body()->firstBlock();
    // An empty first block has no character to mark, so the name goes on the block format instead.
    if (block.length() <= 1) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        QStringList names = format.property(RichText::BlockBookmarks).toStringList();
        // Prepending puts the newest bookmark first.
        names.prepend(name);
        format.setProperty(RichText::BlockBookmarks, names);
        cursor.setBlockFormat(format);
        return;
    }
    QTextCursor cursor(body());
    // Selects only the first character, so the bookmark sits at the start of the body.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextCharFormat format = cursor.charFormat();
    QStringList names = format.property(RichText::BookmarkNames).toStringList();
    names.prepend(name);
    QTextCharFormat change;
    change.setProperty(RichText::BookmarkNames, names);
    // Merging a format that holds only the property keeps the character's other formatting.
    cursor.mergeCharFormat(change);
}

QStringList RichDocument::bookmarks() const
{
    QStringList names;
    // Within each block, character bookmarks come in fragment order, followed by the block's own
    // bookmarks.
    for (QTextBlock block = body()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names += it.fragment().charFormat().property(RichText::BookmarkNames).toStringList();
        names += block.blockFormat().property(RichText::BlockBookmarks).toStringList();
    }
    return names;
}

void RichDocument::removeLinkedMarks()
{
    for (RichTextPart *document : m_parts) {
        // Collect first: changing a format while walking merges fragments.
        // A fragment has one format, so each is set back whole.
        struct Range
        {
            int position, length;
            QTextCharFormat format;
        };
        std::vector<Range> ranges;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().hasProperty(RichText::LinkedText))
                    ranges.push_back(Range {fragment.position(), fragment.length(), fragment.charFormat()});
            }
        }
        // Replacing a character format never changes text positions, so the collected ranges stay
        // valid while earlier ones are rewritten.
        for (Range &range : ranges) {
            range.format.clearProperty(RichText::LinkedText);
            range.format.clearProperty(RichText::LinkTarget);
            QTextCursor cursor(document);
            cursor.setPosition(range.position);
            cursor.setPosition(range.position + range.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(range.format);
        }
    }
}

void RichDocument::setPictureResolver(const RichTextPart::PictureResolver &resolver)
{
    // Every part gets the same resolver.
    for (RichTextPart *document : m_parts)
        document->setPictureResolver(resolver);
}

QString RichDocument::plainText(Part which) const
{
    return RichText::plainText(m_parts[which]);
}
