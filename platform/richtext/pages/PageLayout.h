#pragma once

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class RichDocument;

// The values of the page fields that come from outside the document.  A
// negative count means "this document's own page count"; an invalid date
// means today.
struct PageFieldValues
{
    int numPages = -1; // NUMPAGES
    int wdiPages = -1; // WDIPAGES
    QDate date; // SHORTDATE, LONGDATE, DATE
    QLocale locale;
};

// Where a linked picture comes from: a file to read, or the picture itself.
// Both empty: the picture is missing (the document's stored copy, if any, or
// a grey box is shown).
struct PagePicture
{
    QString fileName;
    QImage image;
};

// A picture as the painter is about to draw it: the original bytes when
// they are known (a JPEG file keeps its compressed data), or the image.
struct PictureSource
{
    QByteArray bytes; // the encoded picture, when known
    QString fileName; // the file it came from, when any
    QImage image; // a picture given decoded

    bool isJpeg() const;
    // The bytes, read from the file when needed; empty on failure.
    QByteArray encodedBytes() const;
    // The decoded picture; null when it cannot be decoded.
    QImage decoded() const;
};

/*
    The paginator: lays the parts of a RichDocument out on pages of its paper
    size and margins.

    The body is laid out once as one long column of the text width and then
    cut into pages between lines:
      - a manual page break or page-break-before starts a new page;
      - the lines of a keep-lines-together paragraph stay on one page;
      - a keep-with-next paragraph stays on the page of the next paragraph's
        first line (chains of them move as a whole);
      - a table that may not split (document option or the table's own
        keep mark) moves as a whole; other tables split between rows, and a
        row taller than the space left splits between its lines;
    and a group that is taller than a page is cut where it must.  The
    footnotes of a page's lines are printed at its foot, below a short rule,
    and the body gives up their room.  A header
    taller than the space above the top margin pushes the body down, a
    footer likewise pushes it up, as word processors do.

    The layout works on copies of the parts: the document may be shown and
    edited elsewhere meanwhile, but a change shows only in a new PageLayout.
    The page count is computed once; asking again costs nothing.  Page
    fields (PAGE, NUMPAGES, WDIPAGES, SHORTDATE, LONGDATE) of headers and
    footers are filled when a page is drawn; fields of the body are filled
    once the pages are known (and again when the values or the offset
    change), and the body is then cut into pages once more.

    Pictures come through the provider (the caller expands path macros and
    supplies the broken-link picture); a picture without provider or without
    answer shows the copy stored in the document.  Lives on the GUI thread.
*/
class PageLayout
{
public:
    using PictureProvider = std::function<PagePicture(const QString &storedFileName)>;
    enum LinkedMarks { HideLinkedMarks, ShowLinkedMarks };

    explicit PageLayout(const RichDocument &document, const PictureProvider &pictures = {},
                        LinkedMarks linkedMarks = HideLinkedMarks, const PageFieldValues &values = {});
    ~PageLayout();

    int pageCount() const;
    // Paper size in points (1/72 inch).
    QSizeF pageSizePoints() const;
    // Paper size in layout units (1/96 inch).
    QSizeF pageSizeUnits() const;

    // The number printed on a page is offset + position + 1.  The offset
    // starts as the document's; PDF export changes it for a run.
    int pageNumberOffset() const;
    void setPageNumberOffset(int offset);
    PageFieldValues fieldValues() const;
    void setFieldValues(const PageFieldValues &values);

    // The page (0-based) a bookmark of the body is on, or -1; `top` gets
    // its vertical place on the page in units when given.
    int bookmarkPage(const QString &name, qreal *top = nullptr) const;
    // The text of a page's body, one line per text line, empty lines left
    // out (for checks).
    QString pageText(int page) const;
    // The header and the footer of a page as drawn, fields filled, one
    // line per paragraph, the header first.
    QString marginText(int page) const;

    // Draws page `page` scaled uniformly into `target` (centred), on any
    // paint device.  Nothing is drawn for a page out of range.
    void drawPage(QPainter *painter, int page, const QRectF &target) const;
    // Page `page` as a picture of at most `size` pixels, on white, scaled
    // uniformly.
    QImage renderPage(int page, const QSize &size) const;

    // While set, every picture is handed to the hook before it is drawn;
    // when the hook returns true it has drawn the picture itself.  The PDF
    // writer uses it to keep JPEG data as it is.
    using PictureHook = std::function<bool(QPainter *, const QRectF &, const PictureSource &)>;
    void setPictureHook(const PictureHook &hook);

    struct Private;

private:
    Q_DISABLE_COPY(PageLayout)
    std::unique_ptr<Private> d;
};
