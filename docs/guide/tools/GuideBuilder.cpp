/*
 * Converts the guide's HTML into a RichDocument in load(). Ids are carried through Qt's HTML
 * reader as marked text (markIds), cut out again as positions (takeIdMarks) and turned into
 * bookmarks (addBookmarks). Then pictures are embedded from their files and the headings are
 * gathered, each with a bookmark. writePdf() lays out the loaded document with an outline made
 * from those headings, and writeRtf() saves the same document. load() must run first, and an error
 * in the guide or its files throws CorvaneError with the document only partly built.
 */
#include "GuideBuilder.h"

#include "CorvaneError.h"
#include "PageLayout.h"
#include "PdfWriter.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

/*
    Qt's HTML reader keeps no trace of element ids, so each id is carried
    through it as text: the element's first characters become
    IdStart + id + IdEnd, which is found and cut out again once the text is
    built.  The two characters come from the private use area, which the
    guide never uses.
*/
const QChar IdStart(0xE000);
const QChar IdEnd(0xE001);

QString markIds(const QString &html, const QString &guideName)
{
    // Matches an opening tag whose id attribute is double-quoted and preceded by whitespace, and
    // captures the value. A single-quoted or unquoted id is not matched and gives no bookmark.
    static const QRegularExpression openTag(
        QStringLiteral(R"re(<[A-Za-z][A-Za-z0-9]*\b[^>]*?\sid\s*=\s*"([^"]*)"[^>]*>)re"));
    QString out;
    out.reserve(html.size() + 1024);
    QSet<QString> seen;
    qsizetype last = 0;
    auto it = openTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString id = m.captured(1);
        // An id holding a mark character would end or start a mark early when the marks are
        // searched for later.
        if (id.isEmpty() || id.contains(IdStart) || id.contains(IdEnd))
            throw CorvaneError(CorvaneError::FormatError, guideName,
                               QStringLiteral("An element has an empty or unusable id."));
        if (seen.contains(id))
            throw CorvaneError(CorvaneError::FormatError, guideName,
                               QStringLiteral("The id \"%1\" is given twice.").arg(id));
        seen.insert(id);
        // Everything up to the end of the tag is copied unchanged, so the mark lands right after
        // the tag as the element's first text: <h2 id="intro">Intro gains IdStart + "intro" +
        // IdEnd before Intro.
        out += QStringView(html).mid(last, m.capturedEnd() - last);
        out += IdStart + id + IdEnd;
        last = m.capturedEnd();
    }
    out += QStringView(html).mid(last);
    return out;
}

struct Mark
{
    int position;
    QString id;
};

// Cuts the id marks out of the text and gives their places, in order.
QList<Mark> takeIdMarks(QTextDocument *text)
{
    static const QRegularExpression mark(QString(IdStart) + QStringLiteral("[^") + IdEnd
                                         + QStringLiteral("]*") + IdEnd);
    QList<Mark> marks;
    QTextCursor found = text->find(mark, 0);
    while (!found.isNull()) {
        const QString selected = found.selectedText();
        const int at = found.selectionStart();
        // Removing the mark shifts the later text left, so the next search restarts at the removal
        // point; two marks in a row both get that position.
        found.removeSelectedText();
        marks.append({at, selected.mid(1, selected.size() - 2)});
        found = text->find(mark, at);
    }
    return marks;
}

// Bookmarks at a place: on the character there, or on the block when the
// place is the end of its block (an element with no text of its own).
void addBookmarks(QTextDocument *text, int position, const QStringList &names)
{
    const QTextBlock block = text->findBlock(position);
    // length() counts the block separator, so a place before block.position() + length() - 1 is a
    // character of the block. In a block at 100 holding "Intro" (length 6), places 100 to 104
    // bookmark a character, and 105, the end, bookmarks the block.
    if (position < block.position() + block.length() - 1) {
        QTextCursor cursor(text);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        // Names already on the character are kept and the new ones appended; mergeCharFormat
        // changes only this property.
        QStringList all = cursor.charFormat().property(RichText::BookmarkNames).toStringList();
        all += names;
        QTextCharFormat change;
        change.setProperty(RichText::BookmarkNames, all);
        cursor.mergeCharFormat(change);
    } else {
        QTextBlockFormat format = block.blockFormat();
        QStringList all = format.property(RichText::BlockBookmarks).toStringList();
        all += names;
        format.setProperty(RichText::BlockBookmarks, all);
        QTextCursor(block).setBlockFormat(format);
    }
}

QStringList bookmarksAtStart(const QTextBlock &block)
{
    // When addBookmarks put names on the first character, the merge over that one character split
    // the fragment, so the first fragment carries them. An empty block has no fragment and goes
    // straight to the block's names.
    const auto first = block.begin();
    QStringList names;
    if (!first.atEnd())
        names = first.fragment().charFormat().property(RichText::BookmarkNames).toStringList();
    if (names.isEmpty())
        names = block.blockFormat().property(RichText::BlockBookmarks).toStringList();
    return names;
}

// Reads a picture and embeds its bytes in the image format at `position`,
// no wider than the text.
void embedPicture(QTextDocument *text, int position, const QTextImageFormat &format, const QString &folder,
                  const QString &guideName, int textWidthTwips)
{
    // format.name() is the picture path as the HTML gives it, taken relative to the guide's
    // folder.
    const QString fileName = QDir(folder).filePath(format.name());
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::NotFoundError, guideName,
                           QStringLiteral("The picture \"%1\" could not be read: %2")
                               .arg(format.name(), file.errorString()));
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // format() is read before read(), from the bytes' header, and names the kind, such as "png" or
    // "jpeg".
    const QByteArray kind = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        throw CorvaneError(CorvaneError::FormatError, guideName,
                           QStringLiteral("The picture \"%1\" is not a picture.").arg(format.name()));
    // PNG and JPEG bytes are embedded as read; any other kind is re-encoded as PNG and typed as
    // PNG.
    int type = RichText::PngPicture;
    if (kind == "jpeg" || kind == "jpg") {
        type = RichText::JpegPicture;
    } else if (kind != "png") {
        bytes.clear();
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
    }

    // Pixels at 96 per inch, 15 twips each; a width given in the HTML
    // counts in the same pixels.
    const qreal shownWidth = format.width() > 0 ? format.width() : image.width();
    // 15 twips per pixel is 1440 twips per inch over 96 pixels. An 800-pixel picture with no HTML
    // width is 12000 twips at scale 1; with a text width of 9360 twips, the scale drops to 9360 /
    // 12000, floored to 78 percent.
    const int goalWidth = image.width() * 15;
    const int goalHeight = image.height() * 15;
    qreal scale = shownWidth / image.width();
    if (goalWidth * scale > textWidthTwips)
        scale = qreal(textWidthTwips) / goalWidth;
    const int percent = qMax(1, int(std::floor(scale * 100)));

    QTextImageFormat embedded = format;
    embedded.setName(RichTextPart::embeddedPictureName(bytes));
    embedded.setProperty(RichText::PictureData, bytes);
    embedded.setProperty(RichText::PictureType, type);
    embedded.setProperty(RichText::PictureWidthTwips, goalWidth);
    embedded.setProperty(RichText::PictureHeightTwips, goalHeight);
    embedded.setProperty(RichText::PictureScaleX, percent);
    embedded.setProperty(RichText::PictureScaleY, percent);
    embedded.setWidth(RichText::twipsToUnits(goalWidth) * percent / 100.0);
    embedded.setHeight(RichText::twipsToUnits(goalHeight) * percent / 100.0);
    QTextCursor cursor(text);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(embedded);
}

} // namespace

namespace GuideBuilder {

QList<Heading> load(RichDocument *document, const QString &html, const QString &folder,
                    const QString &guideName)
{
    document->clear();
    RichPageSetup setup;
    setup.paperWidth = PaperWidth;
    setup.paperHeight = PaperHeight;
    setup.marginLeft = setup.marginRight = setup.marginTop = setup.marginBottom = Margin;
    document->setPageSetup(setup);
    document->setDefaultFont(QFont(QStringLiteral("Arial"), 11));

    QTextDocument *text = document->body();
    text->setHtml(markIds(html, guideName));

    // The marks in order, gathered per place: an alias anchor right after
    // its heading's id lands on the same character.
    const QList<Mark> marks = takeIdMarks(text);
    // The outer loop has no increment: the inner loop moves i past every mark at the same place,
    // so each place gets one addBookmarks() call with all its names.
    for (qsizetype i = 0; i < marks.size();) {
        QStringList names;
        const int position = marks[i].position;
        for (; i < marks.size() && marks[i].position == position; ++i)
            names.append(marks[i].id);
        addBookmarks(text, position, names);
    }

    // Pictures: the places first, since embedding changes the fragments.
    QList<QPair<int, QTextImageFormat>> pictures;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            // Neighbouring characters with the same image format share one fragment, so each
            // character of it is counted as a picture at its own place.
            for (int k = 0; k < it.fragment().length(); ++k)
                pictures.append({it.fragment().position() + k, format.toImageFormat()});
        }
    }
    for (const auto &[position, format] : pictures)
        embedPicture(text, position, format, folder, guideName, setup.textWidth());

    // A heading stays with the text below it, a picture with its caption;
    // a picture's line is as high as the picture (the line spacing of the
    // text would leave a gap under it).
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        bool picture = false;
        for (auto it = block.begin(); !it.atEnd() && !picture; ++it)
            picture = it.fragment().charFormat().isImageFormat();
        if ((level >= 1 && level <= 3) || picture) {
            QTextBlockFormat format = block.blockFormat();
            RichText::setKeepWithNext(format, true);
            if (picture)
                format.setLineHeight(0, QTextBlockFormat::SingleHeight);
            QTextCursor(block).setBlockFormat(format);
        }
    }

    QList<Heading> headings;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 3)
            continue;
        Heading heading;
        heading.level = level;
        // simplified() folds runs of white space and line breaks inside a heading into single
        // blanks for the outline.
        heading.text = block.text().simplified();
        const QStringList names = bookmarksAtStart(block);
        if (names.isEmpty()) {
            // A heading without an id is named after its number among all headings so far: the
            // third heading, if it has no id, becomes "Heading3".
            heading.bookmark = QStringLiteral("Heading%1").arg(headings.size() + 1);
            addBookmarks(text, block.position(), {heading.bookmark});
        } else {
            heading.bookmark = names.first();
        }
        headings.append(heading);
    }
    return headings;
}

void writePdf(const RichDocument &document, const QList<Heading> &headings, const QString &fileName)
{
    PageLayout layout(document);
    PdfOptions options;
    options.convertJpegToBitmap = false;
    options.pageView = PdfOptions::OutlinesView;
    options.info.producer = QStringLiteral("cpi_makeguide");
    options.info.author = QStringLiteral("Corvane Computer Solutions, Inc.");
    options.info.title = QStringLiteral("CorvanePI3 User's Guide");
    options.info.subject = QStringLiteral("How to write inspection reports with CorvanePI3");
    PdfWriter writer(fileName, options);
    // The order is begin(), then the pages, then the outline entries that refer to bookmarks in
    // those pages, then end().
    writer.begin();
    writer.addDocument(&layout);
    int parent = -1;
    for (const Heading &heading : headings) {
        // An h3 hangs under the last h1 or h2 written before it; before any of them, parent is
        // still -1.
        if (heading.level <= 2)
            parent = writer.addOutlineEntry(heading.text, heading.bookmark);
        else
            writer.addOutlineEntry(heading.text, heading.bookmark, parent);
    }
    writer.end();
}

void writeRtf(const RichDocument &document, const QString &fileName)
{
    // QSaveFile writes to a temporary file and renames it over fileName only on commit(). If
    // anything throws before the commit, the temporary file is discarded and an existing file
    // stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw CorvaneError(CorvaneError::IoError, fileName, file.errorString());
    const QByteArray rtf = document.toRtf();
    if (file.write(rtf) != rtf.size() || !file.commit())
        throw CorvaneError(CorvaneError::IoError, fileName, file.errorString());
}

} // namespace GuideBuilder
