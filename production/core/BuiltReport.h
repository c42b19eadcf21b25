#pragma once

#include <QList>
#include <QString>

#include <array>

class RichDocument;

/*
    What report assembly hands to preview, print and PDF: the five built
    documents in report order and the facts about them the page numbers and
    the PDF outline need.  The documents are owned by the caller and are not
    changed here; a null or empty document has no pages.
*/
struct BuiltReport
{
    enum Document { CoverPage, TitlePage, Systems, Summary, Wdi };
    static constexpr int DocumentCount = 5;

    std::array<RichDocument *, DocumentCount> documents {};
    bool coverPageCounted = false; // "CoverPageCounted"
    bool wdiPagesCounted = false; // "WDIPagesCounted"
    bool trecLayout = false; // layouts TX7A1 and TX72 (their section lists)
    // Per category 0..5, the sections (0-based, in section order) the
    // systems document holds.
    std::array<QList<int>, 6> includedSections {};

    // "Cover Page", "Title Page", "Systems", "Summary", "WDI".
    static QString caption(Document document);
};
