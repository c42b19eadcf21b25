// Builds small RTF documents with numbered pages and bookmarks, gathers them into a TestReport
// whose BuiltReport points at the documents it owns, and counts the pages of a PDF file with qpdf.
#define POINTERHOLDER_TRANSITION 4
#include "ProductionTestSupport.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

std::unique_ptr<RichDocument> pagedDocument(const QString &name, int pages, const QString &bookmark,
                                            const QByteArray &extraBody)
{
    // Paper size is in twips (1440 per inch), so 12240 by 15840 is an 8.5 by 11 inch page.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840 ";
    for (int k = 1; k <= pages; ++k) {
        // The break goes before every page but the first, so pages = 3 gives two \page marks and
        // three pages; pages <= 0 gives an empty body.
        if (k > 1)
            rtf += "\\page ";
        rtf += "\\pard ";
        // An empty bookmark adds no mark, and a given one sits only at the start of page 1.
        if (k == 1 && !bookmark.isEmpty())
            rtf += "{\\*\\bkmkstart " + bookmark.toLatin1() + "}{\\*\\bkmkend " + bookmark.toLatin1() + "}";
        rtf += name.toLatin1() + " " + QByteArray::number(k) + "\\par ";
        // extraBody follows page 1's line only, so its bookmarks land on page 1.
        if (k == 1)
            rtf += extraBody;
    }
    rtf += "}";
    auto document = std::make_unique<RichDocument>();
    document->loadRtf(rtf);
    return document;
}

std::unique_ptr<TestReport> testReport(const std::array<int, BuiltReport::DocumentCount> &counts)
{
    static const char *const names[] = {"Cover", "Title", "Systems", "Summary", "Wdi"};
    static const char *const bookmarks[] = {"CP", "TP", "", "Summary", "WDI"};
    auto test = std::make_unique<TestReport>();
    for (int i = 0; i < BuiltReport::DocumentCount; ++i) {
        // A count of zero or less leaves both the owned slot and the report's document slot
        // untouched.
        if (counts[size_t(i)] <= 0)
            continue;
        QByteArray extra;
        if (i == BuiltReport::Systems)
            extra = "\\pard {\\*\\bkmkstart SS}{\\*\\bkmkend SS}Structural\\par\\pard {\\*\\bkmkstart "
                    "SSFoundations}{\\*\\bkmkend SSFoundations}Foundations\\par ";
        test->owned[size_t(i)] = pagedDocument(QString::fromLatin1(names[i]), counts[size_t(i)],
                                               QString::fromLatin1(bookmarks[i]), extra);
        // The report keeps a raw pointer, while owned keeps the document alive, so the report is
        // usable only as long as this TestReport lives.
        test->report.documents[size_t(i)] = test->owned[size_t(i)].get();
    }
    test->report.includedSections[0] = {0};
    return test;
}

int pdfPageCount(const QString &fileName)
{
    QPDF pdf;
    // processFile takes an 8-bit path, so the name goes through the local file-name encoding.
    pdf.processFile(QFile::encodeName(fileName).constData());
    return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
}
