#pragma once

#include <QList>
#include <QString>

class RichDocument;

/*
    Turns the user's guide, written as one HTML file with its pictures in a
    folder beside it, into a RichDocument that our own writers save as RTF
    and PDF.

    Qt's HTML reader builds the text; then every element id of the HTML
    becomes a bookmark at the place the element starts (several ids at one
    place give several bookmarks), every heading (h1 to h3) gets an outline
    entry, and every picture is read from its file and embedded with its
    bytes, scaled down to the text width where it is wider.  Links inside
    the guide stay text.

    A picture that cannot be read, or two elements with the same id, stop
    the conversion with CorvaneError naming the guide: a guide that shows a
    grey box or jumps to the wrong heading is not shipped.  Lives on the GUI
    thread (QTextDocument).
*/
namespace GuideBuilder {

struct Heading
{
    int level = 0; // 1 to 3, from h1 to h3
    QString text;
    QString bookmark; // the first id at the heading, or a made-up name
};

// Letter paper with one-inch margins, in twips.
constexpr int PaperWidth = 12240;
constexpr int PaperHeight = 15840;
constexpr int Margin = 1440;

// Replaces the document's content with the guide.  `folder` is where the
// HTML file lies; picture paths are relative to it.  Returns the headings
// in document order.
QList<Heading> load(RichDocument *document, const QString &html, const QString &folder,
                    const QString &guideName);

// The PDF: the pages of the document with an outline of the headings (h2
// at the top level, h3 below the h2 before it, h1 at the top level).
void writePdf(const RichDocument &document, const QList<Heading> &headings, const QString &fileName);

// The RTF, written through a temporary file.
void writeRtf(const RichDocument &document, const QString &fileName);

} // namespace GuideBuilder
