/*
 * Builds the rich documents of the printed report, lays each one out and counts its pages. Private
 * holds the sources, templates and macro expander, one RichDocument per report document, and the
 * layouts, page counts and included sections per system category. build calls the builders in
 * report order: cover, then title and systems when any system is chosen, then summary, then WDI.
 * After each builder, finish lays out the document and records its count. Later documents number
 * their pages from continuingOffset, which sums the earlier counts, so this order matters. A guard
 * clears everything unless the build reaches its end. The layouts are then moved into a
 * ReportPages object.
 */
#include "ReportAssembly.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "PreparedFolders.h"
#include "ReportPages.h"
#include "ReportPictures.h"
#include "ReportTemplates.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "TMData.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>

using namespace ReportCatalogue;

namespace {

// Five standard categories (0 to 4) and the optional one (5); the count also sizes
// includedSections.
constexpr int SystemCategoryCount = 6;

// The rich text of a memo of the working record; empty when the field is
// missing or holds nothing.
QByteArray workingMemo(XbTable &record, const QString &field)
{
    // Leaves the record at its first row.
    if (!record.isOpen() || record.field(field) < 0)
        return QByteArray();
    record.first();
    if (record.isEof())
        return QByteArray();
    QByteArray rtf;
    TMData::LoadRichText(&rtf, record, field);
    return rtf;
}

bool hasText(const QByteArray &rtf)
{
    // A blank memo counts as no text before any parsing is tried.
    if (rtf.trimmed().isEmpty())
        return false;
    RichDocument document;
    try {
        document.loadRtf(rtf);
    } catch (const CorvaneError &) {
        return true; // text, though not RTF: the page shows it as such
    }
    // RTF that parses but holds no content counts as empty.
    return !document.isEmpty();
}

// Loads RTF into a document; a memo that is not RTF at all comes in as
// plain text, as the pages show it.
void loadInto(RichDocument *document, const QByteArray &rtf)
{
    try {
        document->loadRtf(rtf);
    } catch (const CorvaneError &) {
        // The clear drops anything the failed load left behind. Each byte becomes one character.
        document->clear();
        QTextCursor(document->body()).insertText(QString::fromLatin1(rtf));
    }
}

void forEachBlock(QTextDocument *part, const std::function<void(QTextBlock)> &apply)
{
    for (QTextBlock block = part->begin(); block.isValid(); block = block.next())
        apply(block);
}

void setBlockMark(const QTextBlock &block, void (*mark)(QTextBlockFormat &, bool))
{
    // A block's format can only be changed through a cursor, so the format is copied, marked and
    // written back.
    QTextBlockFormat format = block.blockFormat();
    mark(format, true);
    QTextCursor(block).setBlockFormat(format);
}

// Template paragraphs that must stay whole stay with what follows them.
void keepTogetherWithNext(RichDocument *document)
{
    forEachBlock(document->body(), [](const QTextBlock &block) {
        if (RichText::keepLinesTogether(block.blockFormat()) && !RichText::keepWithNext(block.blockFormat()))
            setBlockMark(block, RichText::setKeepWithNext);
    });
}

void appendParagraph(RichDocument *document, const QString &text)
{
    QTextCursor cursor(document->body());
    cursor.movePosition(QTextCursor::End);
    // A new block is started only after existing content, so an empty body gets no blank first
    // paragraph. The new text keeps the character format found at the end.
    if (!document->isPartEmpty(RichDocument::Body))
        cursor.insertBlock(QTextBlockFormat(), cursor.charFormat());
    cursor.insertText(text);
}

} // namespace

class ReportAssembly::Private
{
public:
    Private(const ReportMacroSources &sources, const Folders &folders)
        : sources(sources)
        , folders(folders)
        , templates(sources.data, sources.layout)
    {
        this->folders.setCurrentReportNumber(sources.reportNumber.trimmed());
        // The look-ups go into Private's own copy of the sources and capture this, so they are
        // valid only while this object lives.
        this->sources.templateDocument = [this](int nodeIndex) { return templates.rootDocument(nodeIndex); };
        this->sources.customPart = [this](ReportMacroSources::CustomPart part) { return customPart(part); };
        // Every document exists from the start; Private owns them and deletes them in its
        // destructor.
        for (RichDocument *&document : documents)
            document = new RichDocument;
    }
    ~Private() { qDeleteAll(documents); }

    const PreferenceSettings &preferences() const { return sources.settings->preferences(); }
    QByteArray customPart(ReportMacroSources::CustomPart part) const;
    QByteArray firstCommentBody(const QString &folder) const;
    int sectionFlags(const QString &field) const;

    void buildCoverPage();
    void buildTitlePage();
    bool buildSystems(const ReportChoices &choices, const std::function<bool()> &step);
    void addCategory(int category, const QList<bool> &included);
    void buildSummary();
    void buildWdi();
    void finish(BuiltReport::Document which);
    int continuingOffset() const;
    void useCustomFooter(RichDocument *document);
    void expand(RichDocument *document, bool keepBody = false);

    ReportMacroSources sources;
    Folders folders;
    ReportTemplates templates;
    std::unique_ptr<ReportMacros> macros;
    // The pointers stay the same between builds; invalidate only clears the contents.
    std::array<RichDocument *, BuiltReport::DocumentCount> documents {};
    // Empty until finish fills a slot; build moves the whole set into ReportPages.
    ReportPages::Layouts layouts;
    std::array<int, BuiltReport::DocumentCount> counts {};
    // Per category, the indexes of the sections chosen in the last build, including sections whose
    // template is missing.
    std::array<QList<int>, SystemCategoryCount> includedSections {};
    // The spacing token waiting to go before the next appended part. It is added only when
    // something follows, so nothing trails the last section.
    QString pendingSpacing;
    // Makes the missing-font warning appear at most once per object.
    bool wingdingsChecked = false;
    ReportChoices builtFor;
};

// --- values ------------------------------------------------------------------

int ReportAssembly::Private::sectionFlags(const QString &field) const
{
    // Flags come from the first working property record. A closed table, a missing field or an
    // empty table all give 0.
    XbTable &record = sources.data->DSet_PropDBWork;
    if (!record.isOpen() || record.field(field) < 0)
        return 0;
    record.first();
    return record.isEof() ? 0 : readSectionFlags(record.text(field));
}

QByteArray ReportAssembly::Private::firstCommentBody(const QString &folder) const
{
    if (folder.isEmpty())
        return QByteArray();
    XbTable &comments = sources.data->DSet_PrepComments;
    // Limits the rows to one folder under the FLDINDESC tag and reads the Comment of the first
    // row; cancelRange removes the limit again.
    TMData::OpenGuard open(*sources.data, comments);
    TMData::TagGuard guard(comments);
    comments.setIndexTag(QStringLiteral("FLDINDESC"));
    comments.setRange({folder}, {folder});
    comments.first();
    QByteArray rtf;
    if (!comments.isEof())
        TMData::LoadRichText(&rtf, comments, QStringLiteral("Comment"));
    comments.cancelRange();
    return rtf;
}

// The first comment of a custom folder, where the library makes those
// folders; a library made elsewhere may keep them as children 1 to 4 of
// the top-level folder at position 1.
QByteArray ReportAssembly::Private::customPart(ReportMacroSources::CustomPart part) const
{
    const PreparedFolders::CustomFolderCodes &codes = sources.data->customFolderCodes();
    // Indexed by the part value, so this order must match ReportMacroSources::CustomPart.
    const QString made[] = {codes.titlePageHeader, codes.footer, codes.disclaimer, codes.inspectionDetails};
    const QByteArray body = firstCommentBody(made[part]);
    if (!body.isEmpty())
        return body;
    XbTable &folders = sources.data->DSet_PrepFolders;
    TMData::OpenGuard open(*sources.data, folders);
    TMData::TagGuard guard(folders);
    folders.setIndexTag(QStringLiteral("PARINDESC"));
    // The top-level folder's parent code is all zeros at the Code field's defined width, and
    // positions are formatted to the NodeIndex width.
    const int codeWidth = folders.definedSize(folders.field(QStringLiteral("Code")));
    const int indexWidth = folders.definedSize(folders.field(QStringLiteral("NodeIndex")));
    // One value per field of the tag (parent code, position).
    if (!folders.findKey(
            QVariantList {QString(codeWidth, QLatin1Char('0')), PreparedFolders::FormatIndex(1, indexWidth)}))
        return QByteArray();
    const QString top = folders.text(QStringLiteral("Code")).trimmed();
    // The part's folder is the child at position part + 1, so the part with value 0 sits at
    // position 1.
    if (!folders.findKey(QVariantList {top, PreparedFolders::FormatIndex(int(part) + 1, indexWidth)}))
        return QByteArray();
    const QString folder = folders.text(QStringLiteral("Code")).trimmed();
    // When the child is the folder already read, its comment was empty, so nothing more can be
    // found.
    if (folder == made[part])
        return QByteArray();
    return firstCommentBody(folder);
}

// --- the documents -----------------------------------------------------------

// The pages built so far, less the cover unless it is counted.
int ReportAssembly::Private::continuingOffset() const
{
    // Documents not yet built still count 0, since invalidate runs first. With a cover of 1, a
    // title page of 1 and 10 systems pages, the summary starts after 12 pages when the cover is
    // counted and after 11 when it is not.
    int total = 0;
    for (int count : counts)
        total += count;
    return preferences().coverPageCounted ? total : total - counts[BuiltReport::CoverPage];
}

void ReportAssembly::Private::expand(RichDocument *document, bool keepBody)
{
    // Headers and footers never get the keep mark; only the body follows keepBody, and the mark is
    // switched off again afterwards.
    for (RichDocument::Part part : {RichDocument::FirstPageHeader, RichDocument::Header,
                                    RichDocument::FirstPageFooter, RichDocument::Footer})
        macros->expand(document->part(part));
    macros->setKeepMark(keepBody);
    macros->expand(document->body());
    macros->setKeepMark(false);
}

void ReportAssembly::Private::finish(BuiltReport::Document which)
{
    RichDocument *document = documents[which];
    // Marks are removed before the emptiness test.
    document->removeLinkedMarks();
    // An empty document gets no layout and a count of 0, so later offsets skip it.
    if (document->isEmpty()) {
        layouts[which].reset();
        counts[which] = 0;
        return;
    }
    // Stored picture paths are resolved through the folders, and the install folder's
    // BrokenLink.bmp is passed to the provider.
    layouts[which] = std::make_unique<PageLayout>(
        *document,
        ReportPictures::provider([this](const QString &stored) { return folders.localFilePath(stored); },
                                 folders.installDir() + QLatin1String("BrokenLink.bmp")));
    counts[which] = layouts[which]->pageCount();
}

void ReportAssembly::Private::buildCoverPage()
{
    RichDocument *document = documents[BuiltReport::CoverPage];
    // A counted cover uses its own template.
    const QByteArray rtf = templates.rootDocument(
        preferences().coverPageCounted ? ReportTemplates::CountedCoverPage : ReportTemplates::CoverPage);
    // Without a template the document stays empty, and finish then records 0 pages.
    if (rtf.isEmpty())
        return;
    loadInto(document, rtf);
    document->setPageMargins(360, 360, 360, 810);
    document->setHeaderFooterDistances(360, 360);
    // Page numbering on the cover starts from zero.
    document->setPageNumberOffset(0);
    expand(document);
    // After the expansion: a token at the start takes its marks with it.
    document->insertBookmark(QStringLiteral("CP"));
}

void ReportAssembly::Private::buildTitlePage()
{
    RichDocument *document = documents[BuiltReport::TitlePage];
    const QByteArray rtf = templates.rootDocument(ReportTemplates::TitlePage);
    if (rtf.isEmpty())
        return;
    loadInto(document, rtf);
    document->setPageMargins(360, 360, 360, 1170);
    document->setHeaderFooterDistances(360, 360);
    document->setPageNumberOffset(continuingOffset());
    if (preferences().useCustomHeader) {
        const QByteArray header = customPart(ReportMacroSources::CustomTitlePageHeader);
        if (!header.isEmpty()) {
            RichDocument custom;
            loadInto(&custom, header);
            RichPageSetup setup = document->pageSetup();
            // The page setup has no separate first page yet. The regular footer is copied into the
            // first-page footer before titlePage is turned on, so only the header of page one
            // changes.
            if (!setup.titlePage) {
                // The first page keeps the footer it had.
                document->setPart(RichDocument::FirstPageFooter, *document, RichDocument::Footer);
                setup.titlePage = true;
                document->setPageSetup(setup);
            }
            document->setPart(RichDocument::FirstPageHeader, custom);
        }
    }
    expand(document);
}

void ReportAssembly::Private::useCustomFooter(RichDocument *document)
{
    if (!preferences().useCustomFooter)
        return;
    // Applies only when the setting is on and the custom folder has a comment; otherwise the
    // template's footer stays.
    const QByteArray footer = customPart(ReportMacroSources::CustomFooter);
    if (footer.isEmpty())
        return;
    RichDocument custom;
    loadInto(&custom, footer);
    document->setPart(RichDocument::Footer, custom);
}

bool ReportAssembly::Private::buildSystems(const ReportChoices &choices, const std::function<bool()> &step)
{
    RichDocument *document = documents[BuiltReport::Systems];
    document->clear();
    // Only the first document of the systems folder serves as the page template. If it is absent,
    // the result is true with an empty document, not a cancel.
    const QByteArray page = templates.document(templates.systemsFolder(), 0).value_or(QByteArray());
    if (page.isEmpty())
        return true;
    loadInto(document, page);
    document->setTablesMayNotSplit(!preferences().splitTables);
    document->setPageMargins(360, 360, 360, 1170);
    document->setHeaderFooterDistances(360, 360);
    document->setPageNumberOffset(continuingOffset());
    // The template supplies page setup, header and footer; its body is dropped so that only the
    // category parts fill it.
    document->body()->clear();
    // Cleared so that no spacing goes before the first heading.
    pendingSpacing.clear();

    const Layout layout = sources.layout;
    for (int category = 0; category < SystemCategoryCount; ++category) {
        // Checked before each category, so a cancel returns false between categories and build's
        // guard clears everything.
        if (!step())
            return false;
        const QList<Section> list = sections(layout, FirstSystemCategory + category);
        QList<bool> included;
        for (int i = 0; i < list.size(); ++i) {
            // A standard section is included when standard systems are chosen, unless suppression
            // is on and the section is flagged Not Present. An optional section follows its
            // choice, and indexes beyond the nine choices are left out.
            if (category < 5) {
                const bool notPresent = sectionFlags(list[i].flagField) & NotPresent;
                included.append(choices.standardSystems && !(choices.suppressNotPresent && notPresent));
            } else {
                included.append(i < int(choices.optionalSystems.size())
                                && choices.optionalSystems[size_t(i)]);
            }
        }
        addCategory(category, included);
    }

    // Runs before expansion, so it marks only the template's own paragraphs.
    keepTogetherWithNext(document);
    macros->expand(document->part(RichDocument::FirstPageHeader));
    macros->expand(document->part(RichDocument::Header));
    // Set before the footers are expanded, so tokens in the custom footer are expanded too.
    useCustomFooter(document);
    macros->expand(document->part(RichDocument::FirstPageFooter));
    macros->expand(document->part(RichDocument::Footer));
    // Body paragraphs get the keep mark unless both splitting settings are on.
    macros->setKeepMark(!(preferences().splitParagraphs && preferences().splitSections));
    macros->expand(document->body());
    macros->setKeepMark(false);
    // After expansion, a keep-together block is linked to the next block when neither of them is
    // already marked to keep with the next one.
    if (!preferences().splitSections) {
        for (QTextBlock block = document->body()->begin(); block.isValid(); block = block.next()) {
            const QTextBlock next = block.next();
            if (next.isValid() && RichText::keepLinesTogether(block.blockFormat())
                && !RichText::keepWithNext(next.blockFormat())
                && !RichText::keepWithNext(block.blockFormat()))
                setBlockMark(block, RichText::setKeepWithNext);
        }
    }
    return true;
}

void ReportAssembly::Private::addCategory(int category, const QList<bool> &included)
{
    // A category with nothing included adds no heading and skips the folder check.
    if (!included.contains(true))
        return;
    const QString folder = templates.childFolder(templates.systemsFolder(), category);
    // A missing category folder shows an error and skips only that category; the build continues.
    if (folder.isEmpty()) {
        MessageService::show(sources.window, MessageService::Error,
                             missingCategoryMessage(categoryName(category, sources.layout)));
        return;
    }
    RichDocument *document = documents[BuiltReport::Systems];
    if (const std::optional<QByteArray> heading = templates.document(folder, 0)) {
        RichDocument part;
        loadInto(&part, *heading);
        // Spacing left over from the previous category: with one system per page, a page break
        // before the heading replaces it and the token is dropped.
        if (!pendingSpacing.isEmpty()) {
            if (preferences().systemPerPage) {
                QTextCursor first(part.body());
                QTextBlockFormat format = first.blockFormat();
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                first.setBlockFormat(format);
            } else {
                appendParagraph(document, pendingSpacing);
            }
            pendingSpacing.clear();
        }
        document->appendBody(part);
    }
    // Decides which token follows each section. With included = {true, false, true}, last is 2, so
    // section 0 is followed by SectSpacing and section 2 by CatSpacing.
    const int last = int(included.lastIndexOf(true));
    for (int i = 0; i < included.size(); ++i) {
        if (!included[i])
            continue;
        // Recorded before the template look-up, so a section without a template still counts as
        // included.
        includedSections[size_t(category)].append(i);
        // Document 0 is the heading, so section i is document i + 1.
        const std::optional<QByteArray> section = templates.document(folder, i + 1);
        if (!section)
            continue;
        RichDocument part;
        loadInto(&part, *section);
        if (!pendingSpacing.isEmpty()) {
            appendParagraph(document, pendingSpacing);
            pendingSpacing.clear();
        }
        document->appendBody(part);
        pendingSpacing = i == last ? QStringLiteral("<$CatSpacing>") : QStringLiteral("<$SectSpacing>");
    }
}

void ReportAssembly::Private::buildSummary()
{
    RichDocument *document = documents[BuiltReport::Summary];
    const QByteArray rtf = templates.rootDocument(ReportTemplates::SummaryPages);
    if (rtf.isEmpty())
        return;
    loadInto(document, rtf);
    document->setPageMargins(360, 360, 360, 810);
    document->setHeaderFooterDistances(360, 360);
    // Unlike the systems document, the keep marks here are set after expansion, and the bookmark
    // goes in after expansion as well.
    document->setPageNumberOffset(continuingOffset());
    macros->expand(document->part(RichDocument::FirstPageHeader));
    macros->expand(document->part(RichDocument::Header));
    useCustomFooter(document);
    macros->expand(document->part(RichDocument::FirstPageFooter));
    macros->expand(document->part(RichDocument::Footer));
    macros->expand(document->body());
    document->insertBookmark(QStringLiteral("Summary"));
    keepTogetherWithNext(document);
}

void ReportAssembly::Private::buildWdi()
{
    RichDocument *document = documents[BuiltReport::Wdi];
    const QByteArray rtf = workingMemo(sources.data->DSet_WDIWork, QStringLiteral("Report"));
    // The memo is read again here, so a choice made without text still builds nothing.
    if (!hasText(rtf))
        return;
    loadInto(document, rtf);
    // Uncounted WDI pages number from zero.
    document->setPageNumberOffset(preferences().wdiPagesCounted ? continuingOffset() : 0);
    // The WDI mode is on only while this document expands.
    macros->setWdiDocument(true);
    expand(document);
    macros->setWdiDocument(false);
}

// --- the object ----------------------------------------------------------------

ReportAssembly::ReportAssembly(const ReportMacroSources &sources, const Folders &folders)
    : d(std::make_unique<Private>(sources, folders))
{ }

ReportAssembly::~ReportAssembly() = default;

QString ReportAssembly::missingWingdingsMessage()
{
    return QStringLiteral(
        "The standard Windows \"Wingdings\" TrueType font is not available; therefore, checkboxes will "
        "not be properly rendered in the report.  Please contact Corvane Support for assistance.");
}

QString ReportAssembly::missingCategoryMessage(const QString &categoryName)
{
    return QStringLiteral("Cannot locate ") + categoryName
        + QStringLiteral(" template folder.  The DB_ReportSections database may be obsolete, missing or "
                         "corrupted.");
}

QString ReportAssembly::categoryName(int category, Layout layout)
{
    static const char *const names[] = {"Structural Systems", "Electrical Systems", "Heating and A/C Systems",
                                        "Plumbing Systems",   "Appliances",         "Optional Systems"};
    // Only the TREC 7A family names category 2 differently.
    if (category == 2 && family(layout) == Family::Trec7A)
        return QStringLiteral("Heating, Ventilation and Air Conditioning Systems");
    // Out-of-range categories get an empty name.
    return category >= 0 && category < SystemCategoryCount ? QLatin1String(names[category]) : QString();
}

ReportChoices ReportAssembly::initialChoices() const
{
    ReportChoices choices;
    TMData *data = d->sources.data;
    choices.coverPage = hasText(workingMemo(data->DSet_PropDBWork, QStringLiteral("CoverPage")));
    choices.summary = hasText(workingMemo(data->DSet_PropDBWork, QStringLiteral("AddPages")));
    choices.wdi = hasText(workingMemo(data->DSet_WDIWork, QStringLiteral("Report")));
    const QList<Section> optional = sections(d->sources.layout, OptionalSystems);
    // Only as many optional sections as there are choices; a section flagged Not Present starts
    // unchecked.
    for (int i = 0; i < optional.size() && i < int(choices.optionalSystems.size()); ++i)
        choices.optionalSystems[size_t(i)] = !(d->sectionFlags(optional[i].flagField) & NotPresent);
    choices.suppressNotPresent = !isTexasLayout(d->sources.layout) && d->preferences().suppressNPSections;
    return choices;
}

bool ReportAssembly::build(const ReportChoices &choices, const Progress &progress)
{
    // The same choices reuse the last build; any change clears everything first.
    if (m_built && choices == d->builtFor)
        return true;
    invalidate();
    if (!d->wingdingsChecked) {
        d->wingdingsChecked = true;
        if (!RichText::canDrawCheckBoxes())
            MessageService::show(d->sources.window, MessageService::Warning, missingWingdingsMessage());
    }
    const bool systems =
        choices.standardSystems || choices.optionalSystems != decltype(choices.optionalSystems) {};
    // With systems this gives 2 + 7 + 2 = 11 steps, and 4 without.
    const int total = 2 + (systems ? 1 + SystemCategoryCount : 0) + 2;
    int done = 0;
    // step reports the count before incrementing it. With no progress function the build is never
    // cancelled.
    const auto step = [&] { return !progress || progress(done++, total); };

    // Each build gets a new expander with its counters reset.
    d->macros = std::make_unique<ReportMacros>(d->sources);
    d->macros->setWorksheet(choices.worksheet);
    d->macros->resetCounters();
    bool finished = false;
    // The guard clears the partial build on every early return, and also when an error is thrown.
    // Setting finished at the end disarms it, because it holds a reference to that flag.
    const struct Restore
    {
        ReportAssembly *q;
        const bool &finished;
        ~Restore()
        {
            if (!finished)
                q->invalidate();
        }
    } restore {this, finished};

    if (!step())
        return false;
    if (choices.coverPage)
        d->buildCoverPage();
    // finish runs even for items that were not chosen, so their counts are 0 and their layouts
    // empty.
    d->finish(BuiltReport::CoverPage);
    if (systems) {
        if (!step())
            return false;
        d->buildTitlePage();
        d->finish(BuiltReport::TitlePage);
        if (!d->buildSystems(choices, step))
            return false;
        d->finish(BuiltReport::Systems);
    }
    if (!step())
        return false;
    if (choices.summary)
        d->buildSummary();
    d->finish(BuiltReport::Summary);
    if (!step())
        return false;
    if (choices.wdi)
        d->buildWdi();
    d->finish(BuiltReport::Wdi);

    // The counts are copied before the layouts move into ReportPages, which leaves d->layouts
    // empty.
    m_counts = d->counts;
    m_pages = std::make_unique<ReportPages>(builtReport(), std::move(d->layouts), d->sources.today);
    d->builtFor = choices;
    m_built = true;
    finished = true;
    return true;
}

void ReportAssembly::invalidate()
{
    m_pages.reset();
    // The documents are kept and only cleared, so pointers handed out earlier stay valid.
    for (RichDocument *document : d->documents)
        document->clear();
    for (auto &layout : d->layouts)
        layout.reset();
    d->counts = {};
    m_counts = {};
    for (QList<int> &sections : d->includedSections)
        sections.clear();
    m_built = false;
}

BuiltReport ReportAssembly::builtReport() const
{
    BuiltReport report;
    // The report gets the same document pointers; Private still owns them.
    report.documents = d->documents;
    report.coverPageCounted = d->preferences().coverPageCounted;
    report.wdiPagesCounted = d->preferences().wdiPagesCounted;
    report.trecLayout = family(d->sources.layout) == Family::Trec7A;
    report.includedSections = d->includedSections;
    return report;
}

RichDocument *ReportAssembly::document(BuiltReport::Document document) const
{
    return d->documents[size_t(document)];
}

int ReportAssembly::totalPages() const
{
    int total = 0;
    // Sums every document's count, the cover and WDI pages included whatever the numbering
    // settings.
    for (int count : m_counts)
        total += count;
    return total;
}
