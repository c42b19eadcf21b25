#pragma once

#include "RichTextPart.h"

#include <QObject>
#include <QStringList>

#include <array>

class QFont;
class QTextCursor;
class QTextDocument;

/*
    Page geometry and document options of a report document, in twips.

    pageNumberOffset is added to a page's position in its document to give
    the number printed on it (0: the first page is page 1).  titlePage says
    that the first page uses the first-page header and footer.
*/
struct RichPageSetup
{
    int paperWidth = 12240;
    int paperHeight = 15840;
    int marginLeft = 1800;
    int marginRight = 1800;
    int marginTop = 1440;
    int marginBottom = 1440;
    int headerDistance = 720;
    int footerDistance = 720;
    int defaultTabStop = 720;
    int pageNumberOffset = 0;
    bool titlePage = false;
    bool landscape = false;
    bool tablesMayNotSplit = false;

    int textWidth() const { return paperWidth - marginLeft - marginRight; }
    bool operator==(const RichPageSetup &) const = default;
};

/*
    A report document: the body, the first-page header, the header of all
    pages, the first-page footer and the footer, each a RichTextPart, plus
    the page setup.  This is what a comment memo, a template and each of the
    built report's documents hold.

    The marks of the text (locked, linked, check boxes, fields, pictures,
    bookmarks, keep marks) are QTextFormat properties listed in
    RichTextFormat.h; the parts may be edited with QTextCursor directly.

    RTF goes in through loadRtf() (lenient: it reads what it can and lists
    what it could not) and out through toRtf() (deterministic: writing what
    was read from our own output gives the same bytes).  The document owns
    its parts; it lives on the GUI thread.
*/
class RichDocument : public QObject
{
    Q_OBJECT
public:
    enum Part { Body, FirstPageHeader, Header, FirstPageFooter, Footer };
    static constexpr int PartCount = 5;

    explicit RichDocument(QObject *parent = nullptr);
    ~RichDocument() override;

    RichTextPart *part(Part part) const { return m_parts[part]; }
    RichTextPart *body() const { return m_parts[Body]; }

    RichPageSetup pageSetup() const { return m_pageSetup; }
    void setPageSetup(const RichPageSetup &setup);
    void setPageMargins(int left, int top, int right, int bottom);
    void setHeaderFooterDistances(int header, int footer);
    void setPageNumberOffset(int offset);
    void setDefaultTabStop(int twips);
    void setTablesMayNotSplit(bool forbid);

    // The font of text that carries no font of its own.
    QFont defaultFont() const;
    void setDefaultFont(const QFont &font);

    // Every part emptied, the page setup kept.
    void clear();
    // True when the body is one empty paragraph and the headers and footers
    // are empty: such a document is stored as a null memo.
    bool isEmpty() const;
    bool isPartEmpty(Part part) const;

    // Replaces the content.  Empty input gives an empty document.  Throws
    // CorvaneError (FormatError) when the bytes are not RTF at all; damage
    // inside an RTF document is skipped and listed in the result.
    QStringList loadRtf(const QByteArray &rtf);
    QByteArray toRtf() const;
    // The same with a file; IO errors throw CorvaneError naming the file.
    // Saving writes a temporary file and renames it.
    QStringList loadRtfFile(const QString &fileName);
    void saveRtfFile(const QString &fileName) const;

    // Copies another document's parts and page setup into this one.
    void copyFrom(const RichDocument &other);
    // Appends another document's body at the end of this body.
    void appendBody(const RichDocument &other);
    // Replaces one part by a part of another document (a comment becomes
    // the first-page header).
    void setPart(Part part, const RichDocument &source, Part sourcePart = Body);

    // Inserts a bookmark at the start of the body.
    void insertBookmark(const QString &name);
    QStringList bookmarks() const;

    // Removes the linked-to-summary mark from every character of every part.
    void removeLinkedMarks();

    // Linked pictures are shown through the resolver: it gets the stored
    // file name ("%irPath%\a.jpg") and returns the picture to show.
    void setPictureResolver(const RichTextPart::PictureResolver &resolver);

    QString plainText(Part part = Body) const;

Q_SIGNALS:
    void pageSetupChanged();

private:
    Q_DISABLE_COPY(RichDocument)
    std::array<RichTextPart *, PartCount> m_parts {};
    RichPageSetup m_pageSetup;
};
