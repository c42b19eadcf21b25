#pragma once

#include "BuiltReport.h"
#include "Folders.h"
#include "ReportMacros.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class ReportPages;
class RichDocument;

// The report items and options of the production dialog.
struct ReportChoices
{
    bool coverPage = false;
    bool standardSystems = true; // categories I to V
    std::array<bool, 9> optionalSystems {}; // the sections of category VI
    bool summary = false;
    bool wdi = false;
    bool suppressNotPresent = true; // leave out sections flagged Not Present
    bool worksheet = false;

    bool operator==(const ReportChoices &) const = default;
};

/*
    Report assembly: the five documents of the printed report (cover page,
    title page, systems, summary and additional pages, WDI report) built
    from the layout's templates, the open report's working records and the
    settings, with their page counts.  Nothing built is stored.

    The systems document is the systems page template's header and footer
    with, per included category, its heading and the template of each
    included section, separated by the spacing tokens; then every token is
    expanded (ReportMacros).  Page numbers run across the documents: each
    starts at the pages built before it (the cover and the WDI report only
    when their pages are counted).

    The template tables stay open while the object lives.  Engine errors
    are thrown as CorvaneError; messages about templates go through
    MessageService.  GUI thread.
*/
class ReportAssembly
{
public:
    // `sources` names the data module, the settings, the layout and the
    // values of the report; its template and custom-part look-ups are
    // filled in here.
    ReportAssembly(const ReportMacroSources &sources, const Folders &folders);
    ~ReportAssembly();

    // The items as the dialog first shows them: the cover page, summary and
    // WDI report when they have text, every optional system not flagged
    // Not Present, the suppression from the settings (never for the TREC
    // layouts).
    ReportChoices initialChoices() const;

    // Called before each step (a document or a category) with the steps
    // done and the steps in all; returning false cancels the build.
    using Progress = std::function<bool(int done, int total)>;
    // Builds the documents of `choices` unless they are built already for
    // them; false when cancelled (nothing is left built then).
    bool build(const ReportChoices &choices, const Progress &progress = {});
    void invalidate();
    bool isBuilt() const { return m_built; }

    BuiltReport builtReport() const;
    RichDocument *document(BuiltReport::Document document) const;
    // The laid-out pages; null until built.
    const ReportPages *pages() const { return m_pages.get(); }
    int pageCount(BuiltReport::Document document) const { return m_counts[size_t(document)]; }
    int totalPages() const;

    // The warning of the first build when check boxes cannot be drawn.
    static QString missingWingdingsMessage();
    static QString missingCategoryMessage(const QString &categoryName);
    // The names categories have in messages, 0..5.
    static QString categoryName(int category, ReportCatalogue::Layout layout);

private:
    Q_DISABLE_COPY(ReportAssembly)
    class Private;
    std::unique_ptr<Private> d;
    bool m_built = false;
    std::array<int, BuiltReport::DocumentCount> m_counts {};
    std::unique_ptr<ReportPages> m_pages;
};
