/*
 * Holds the rules of the PDF dialogs without a window: default file names, the user password list,
 * the excluded fonts file, mapping stored settings to PdfOptions and back, and the report outline.
 * Two tables indexed by category 0..5 and by section position supply outline captions and bookmark
 * names, one table for standard layouts and one for TREC layouts. reportOutline asks
 * ReportPages::spans which pages of each document fall in the range and adds only the entries
 * whose targets are included. writeReport and writeDocument both go through writePdf, which begins
 * the writer, lets a lambda add pages and outline, then ends it or aborts it, turning a
 * CorvaneError into a WriteResult and a message.
 */
#include "PdfCreation.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "PageLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A caption shown in the outline and the bookmark name it points at; in TrecSections the bookmark
// may be null.
struct Section
{
    const char *caption;
    const char *bookmark;
};

struct Category
{
    const char *caption;
    const char *bookmark;
};

// The index is the category number used by categoryBookmark, sectionBookmark and
// BuiltReport::includedSections.
const Category Categories[6] = {
    {"Structural Systems", "SS"},
    {"Electrical Systems", "ES"},
    {"Heating, Ventilation and Air Conditioning Systems", "HAC"},
    {"Plumbing Systems", "PS"},
    {"Appliances", "AP"},
    {"Optional Systems", "OS"},
};

// The position in each list is the section index stored in includedSections; TREC entries with a
// null bookmark borrow the one at the same position here, e.g. TREC category 0 section 3 gets
// "SSRoofStructure", so reordering this list changes those TREC bookmarks too.
const QList<Section> StandardSections[6] = {
    {{"Foundations", "SSFoundations"},
     {"Grading & Drainage", "SSGradingDrainage"},
     {"Roof Covering", "SSRoofCovering"},
     {"Roof Structure and Attic", "SSRoofStructure"},
     {"Walls (Interior and Exterior)", "SSWalls"},
     {"Ceilings and Floors", "SSCeilingsFloors"},
     {"Doors (Interior and Exterior)", "SSDoors"},
     {"Windows", "SSWindows"},
     {"Fireplace/Chimney", "SSFireplace"},
     {"Porches, Decks and Carports (Attached)", "SSPorches"},
     {"Other", "SSOther"}},
    {{"Service Entrance and Panels", "ESServiceEntrance"}, {"Branch Circuits", "ESBranchCircuits"}},
    {{"Heating Equipment", "HACHeating"},
     {"Cooling Equipment", "HACCooling"},
     {"Ducts and Vents", "HACDuctsVents"}},
    {{"Water Supply System and Fixtures", "PSWaterSupply"},
     {"Drains, Wastes, Vents", "PSDrains"},
     {"Water Heating Equipment", "PSWaterHeating"},
     {"Hydro-Therapy Equipment", "PSHydroTherapy"}},
    {{"Dishwasher", "APDishwasher"},
     {"Food Waste Disposer", "APDisposer"},
     {"Range Hood", "APRangeHood"},
     {"Ranges/Ovens/Cooktops", "APRanges"},
     {"Microwave Cooking Equipment", "APMicrowave"},
     {"Trash Compactor", "APTrashCompactor"},
     {"Bathroom Exhaust Fans and/or Heaters", "APBathroomFans"},
     {"Whole House Vacuum Systems", "APVacuum"},
     {"Garage Door Operators", "APGarageDoor"},
     {"Door Bell and Chimes", "APDoorBell"},
     {"Dryer Vents", "APDryerVents"},
     {"Other Built-in Appliances", "APOther"}},
    {{"Lawn Sprinklers", "OSSprinklers"},
     {"Swimming Pools and Equipment", "OSPools"},
     {"Outbuildings", "OSOutbuildings"},
     {"Outdoor Cooking Equipment", "OSOutdoorCooking"},
     {"Gas Lines", "OSGasLines"},
     {"Water Wells", "OSWaterWells"},
     {"Septic Systems", "OSSepticSystems"},
     {"Security Systems", "OSSecuritySystems"},
     {"Fire Protection Equipment", "OSFireProtection"}},
};

// The TREC layouts' sections; a null bookmark takes the one at the same
// place in the standard list.
const QList<Section> TrecSections[6] = {
    {{"Foundations", nullptr},
     {"Grading & Drainage", nullptr},
     {"Roof Covering Materials", "SSRoofCovering"},
     {"Roof Structure & Attic", nullptr},
     {"Walls (Interior & Exterior)", nullptr},
     {"Ceilings & Floors", nullptr},
     {"Doors (Interior & Exterior)", nullptr},
     {"Windows", nullptr},
     {"Stairways (Interior & Exterior)", "SSStairways"},
     {"Fireplace/Chimney", "SSFireplace"},
     {"Porches, Balconies, Decks and Carports", "SSPorches"},
     {"Other", "SSOther"}},
    {{"Service Entrance and Panels", nullptr},
     {"Branch Circuits, Connected Devices, and Fixtures", "ESBranchCircuits"}},
    {{"Heating Equipment", nullptr},
     {"Cooling Equipment", nullptr},
     {"Duct System, Chases, and Vents", "HACDuctsVents"}},
    {{"Water Supply System and Fixtures", nullptr},
     {"Drains, Wastes, and Vents", "PSDrains"},
     {"Water Heating Equipment", nullptr},
     {"Hydro-Massage Therapy Equipment", "PSHydroTherapy"}},
    {{"Dishwasher", "APDishwasher"},
     {"Food Waste Disposer", "APDisposer"},
     {"Range Exhaust Vent", "APRangeHood"},
     {"Ranges, Cooktops, and Ovens", "APRanges"},
     {"Microwave Oven", "APMicrowave"},
     {"Trash Compactor", "APTrashCompactor"},
     {"Mechanical Exhaust Vents and Bathroom Heaters", "APBathroomFans"},
     {"Garage Door Operator(s)", "APGarageDoor"},
     {"Doorbell and Chimes", "APDoorBell"},
     {"Dryer Vents", "APDryerVents"}},
    {{"Lawn Sprinklers", nullptr},
     {"Swimming Pools and Equipment", nullptr},
     {"Outbuildings", nullptr},
     {"Outdoor Cooking Equipment", nullptr},
     {"Gas Lines", nullptr},
     {"Water Wells", nullptr},
     {"Septic Systems", nullptr},
     {"Whole House Vacuum Systems", "OSVacuum"},
     {"Other Built-in Appliances", "OSOther"}},
};

} // namespace

namespace PdfCreation {

FileNameChoice fileNameChoice(int stored)
{
    // Any stored value other than 1, such as -1 or 2, means the report number.
    return stored == PropertyAddressName ? PropertyAddressName : ReportNumberName;
}

QString defaultBaseName(FileNameChoice choice, const PdfReportFacts &facts)
{
    // For the address, if both street parts are empty the base is a single space, which trimming
    // makes empty and so gives "DraftReport".
    QString base = choice == PropertyAddressName ? facts.streetNumber + QLatin1Char(' ') + facts.streetName
                                                 : facts.reportNumber;
    base = base.trimmed();
    // Control characters, anything outside printable ASCII and the characters Windows forbids in
    // file names each become '_', so the length never changes: "12/B Main" becomes "12_B Main".
    for (QChar &ch : base) {
        if (ch.unicode() < 32 || ch.unicode() >= 127 || QStringLiteral("\"*/:<>?\\|").contains(ch))
            ch = QLatin1Char('_');
    }
    return base.isEmpty() ? QStringLiteral("DraftReport") : base;
}

QString defaultFileName(FileNameChoice choice, const PdfReportFacts &facts, const QString &lastPDFExportFile,
                        const QString &documentsDir)
{
    const QString base = defaultBaseName(choice, facts);
    // The last export supplies the folder and the suffix: last "C:/Out/old.PDF" with base "1234"
    // gives "C:/Out/1234.PDF"; a last file without a suffix gets ".pdf".
    if (!lastPDFExportFile.isEmpty()) {
        const QFileInfo last(lastPDFExportFile);
        const QString suffix = last.suffix();
        return QDir(last.path())
            .filePath(base + (suffix.isEmpty() ? QStringLiteral(".pdf") : QLatin1Char('.') + suffix));
    }
    // documentsDir is joined by plain concatenation, so it must already end with a separator.
    return documentsDir + base + QStringLiteral(".pdf");
}

QString withPdfExtension(const QString &fileName)
{
    // Only a name without a suffix is trimmed and extended ("report " gives "report.pdf"); a name
    // that has one is returned exactly as given.
    if (QFileInfo(fileName.trimmed()).suffix().isEmpty())
        return fileName.trimmed() + QStringLiteral(".pdf");
    return fileName;
}

PasswordList userPasswordList(const QString &remembered, const PdfReportFacts &facts)
{
    PasswordList list;
    // Returns the index of the entry, appending it only when absent, so no password appears twice
    // in the list.
    auto add = [&list](const QString &entry) {
        int at = int(list.entries.indexOf(entry));
        if (at < 0) {
            list.entries.append(entry);
            at = int(list.entries.size()) - 1;
        }
        return at;
    };
    // A remembered password comes first, at index 0.
    if (!remembered.isEmpty())
        add(remembered);
    const QString first = facts.firstClientLastName.trimmed().toLower();
    const QString second = facts.secondClientLastName.trimmed().toLower();
    // Tracks the last entry built from client names; that entry is the one selected.
    int named = -1;
    if (!first.isEmpty())
        named = add(first);
    // A second name equal to the first adds nothing; otherwise both names are joined, e.g. "smith"
    // and "jones" add "jones" then "smithjones", which becomes the selection.
    if (!second.isEmpty() && second != first) {
        named = add(second);
        if (!first.isEmpty())
            named = add(first + second);
    }
    // Street number and name run together in lower case without spaces: "12" and "Oak Lane" give
    // "12oaklane".
    QString street = (facts.streetNumber + facts.streetName).toLower();
    street.remove(QLatin1Char(' '));
    if (!street.isEmpty())
        add(street);
    // Example: remembered "pw", clients Smith and Jones, street "12 Oak" give pw, smith, jones,
    // smithjones, 12oak with index 3 selected; without client names index 0 is selected, and an
    // empty list gives -1.
    list.selected = named >= 0 ? named : (list.entries.isEmpty() ? -1 : 0);
    return list;
}

QString excludedFontsFileName(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral("PDFExcludedFonts.txt"));
}

QStringList loadExcludedFonts(const QString &dataRoot)
{
    const QString name = excludedFontsFileName(dataRoot);
    const QStringList standard = {QStringLiteral("Arial"), QStringLiteral("Courier New"),
                                  QStringLiteral("Times New Roman"), QStringLiteral("Wingdings")};
    QFile file(name);
    // A missing file is created with the four standard fonts on CRLF lines; QSaveFile commits only
    // after the whole text is written, and the standard list is returned without reading the file
    // back.
    if (!file.exists()) {
        QSaveFile out(name);
        const QByteArray text = standard.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            throw CorvaneError(CorvaneError::IoError, name, out.errorString());
        return standard;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::IoError, name, file.errorString());
    QStringList fonts;
    // Splitting on '\n' and trimming each line handles CRLF and LF files and drops blank lines; a
    // file that exists but holds no names yields an empty list, not the standard one.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QString font = QString::fromUtf8(line).trimmed();
        if (!font.isEmpty())
            fonts.append(font);
    }
    return fonts;
}

PdfOptions optionsFromSettings(PdfCreationSettings &s)
{
    // A one-time change written into the caller's settings: the first call sets the flag to 1 and
    // turns compression 0 into 1, and later calls leave compression as stored.
    if (s.updatedCompression == 0) {
        s.updatedCompression = 1;
        if (s.compression == 0)
            s.compression = 1;
    }
    PdfOptions o;
    o.convertJpegToBitmap = s.convertJpgDataToBmp;
    o.createThumbnails = s.createThumbnails;
    // A stored view 0..3 is used as is; any other value falls back to the outlines view when
    // outlines are on, else the normal view.
    o.pageView = s.pageView >= 0 && s.pageView <= 3 ? PdfOptions::PageView(s.pageView)
        : s.createOutlines                          ? PdfOptions::OutlinesView
                                                    : PdfOptions::NormalView;
    o.fontMode = s.fontMode >= 0 && s.fontMode <= 5 ? s.fontMode : 5;
    o.compression = s.compression >= 0 && s.compression <= 3 ? PdfOptions::Compression(s.compression)
                                                             : PdfOptions::DeflateCompression;
    o.binaryEncoding = s.encodeBinary >= 0 && s.encodeBinary <= 2 ? PdfOptions::BinaryEncoding(s.encodeBinary)
                                                                  : PdfOptions::NoEncoding;
    // Only the low five bits are kept, e.g. 35 becomes 3.
    o.encryption = s.encryption & 31;
    // Only 1 selects strong security; every other value is standard.
    o.security = s.security == 1 ? PdfOptions::StrongSecurity : PdfOptions::StandardSecurity;
    o.ownerPassword = s.ownerPassword;
    o.userPassword = s.userPassword;
    return o;
}

void storeOptions(const PdfOptions &o, PdfCreationSettings *s)
{
    // Writes back everything optionsFromSettings reads except the user password and the outline
    // flag, the enumerations as their integer values.
    s->convertJpgDataToBmp = o.convertJpegToBitmap;
    s->createThumbnails = o.createThumbnails;
    s->pageView = o.pageView;
    s->fontMode = o.fontMode;
    s->compression = o.compression;
    s->encodeBinary = o.binaryEncoding;
    s->encryption = o.encryption;
    s->security = o.security;
    s->ownerPassword = o.ownerPassword;
}

PdfDocumentInfo reportInfo(const PdfReportFacts &facts)
{
    PdfDocumentInfo info;
    info.producer = QStringLiteral("CorvanePI Version ") + facts.programVersion;
    // The three name parts are joined with single spaces, so an empty middle initial leaves a
    // double space ("Ann  Lee").
    info.author = QStringList {facts.inspectorFirstName, facts.inspectorMI, facts.inspectorLastName}.join(
        QLatin1Char(' '));
    info.title = QStringLiteral("Property Inspection Report");
    info.subject = facts.propertyAddress;
    return info;
}

PdfDocumentInfo preparedCommentsInfo(const PdfReportFacts &facts, const QString &subject)
{
    // Keeps the author from reportInfo and replaces producer, title and subject.
    PdfDocumentInfo info = reportInfo(facts);
    info.producer = QStringLiteral("CorvanePI3 Version ") + facts.programVersion;
    info.title = QStringLiteral("Prepared Comments Report");
    info.subject = subject;
    return info;
}

QString categoryBookmark(int category)
{
    // A category outside 0..5 gives an empty string.
    return category >= 0 && category < 6 ? QString::fromLatin1(Categories[category].bookmark) : QString();
}

QString sectionBookmark(bool trecLayout, int category, int section)
{
    // Example: (true, 0, 3) gives "SSRoofStructure" through the fallback, (true, 0, 8) gives
    // "SSStairways", and (false, 0, 11) gives an empty string because the standard list ends at
    // index 10.
    if (category < 0 || category >= 6 || section < 0)
        return QString();
    const QList<Section> &list = trecLayout ? TrecSections[category] : StandardSections[category];
    if (section >= list.size())
        return QString();
    const char *bookmark = list[section].bookmark;
    if (!bookmark && section < StandardSections[category].size())
        bookmark = StandardSections[category][section].bookmark;
    return QString::fromLatin1(bookmark ? bookmark : "");
}

QList<OutlineEntry> reportOutline(const BuiltReport &report,
                                  const std::array<int, BuiltReport::DocumentCount> &counts, int from, int to)
{
    QList<OutlineEntry> entries;
    const QList<ReportPages::Span> spans = ReportPages::spans(counts, from, to);
    // The span of a document within from..to, or null when none of its pages fall in the range.
    auto spanOf = [&](BuiltReport::Document document) -> const ReportPages::Span * {
        for (const ReportPages::Span &span : spans)
            if (span.document == document)
                return &span;
        return nullptr;
    };
    auto fromFirst = [&](BuiltReport::Document document) {
        const ReportPages::Span *span = spanOf(document);
        return span && span->firstPage == 1;
    };
    auto whole = [&](BuiltReport::Document document) {
        const ReportPages::Span *span = spanOf(document);
        return span && span->firstPage == 1 && span->lastPage == counts[size_t(document)];
    };
    auto add = [&entries](const QString &caption, const QString &bookmark, int parent) {
        entries.append(OutlineEntry {caption, bookmark, parent});
        return int(entries.size()) - 1;
    };

    // The cover page entry needs both the cover's first page in the range and a range starting at
    // report page 1.
    if (fromFirst(BuiltReport::CoverPage) && from == 1)
        add(QStringLiteral("Cover Page"), QStringLiteral("CP"), -1);
    // Stays -1 when the title page's first page is not in the range; category headings and the
    // summary then become top entries.
    int reportEntry = -1;
    if (fromFirst(BuiltReport::TitlePage))
        reportEntry = add(QStringLiteral("Property Inspection Report"), QStringLiteral("TP"), -1);
    // Category and section entries appear only when every page of the systems document is in the
    // range; a partial systems document adds none.
    if (whole(BuiltReport::Systems)) {
        for (int c = 0; c < 6; ++c) {
            const QList<int> &included = report.includedSections[size_t(c)];
            QList<std::pair<QString, QString>> sections;
            for (const int i : included) {
                const QList<Section> &list = report.trecLayout ? TrecSections[c] : StandardSections[c];
                // Indexes outside the layout family's list are skipped, and a category left
                // without sections gets no heading.
                if (i < 0 || i >= list.size())
                    continue;
                sections.append(
                    {QString::fromUtf8(list[i].caption), sectionBookmark(report.trecLayout, c, i)});
            }
            if (sections.isEmpty())
                continue;
            const int category =
                add(QString::fromUtf8(Categories[c].caption), categoryBookmark(c), reportEntry);
            // Each section goes right after its category heading with that heading's index as
            // parent.
            for (const auto &[caption, bookmark] : sections)
                add(caption, bookmark, category);
        }
    }
    if (fromFirst(BuiltReport::Summary))
        add(QStringLiteral("Summary/Additional Information"), QStringLiteral("Summary"), reportEntry);
    // The WDI entry is a top entry; its "Diagram" child is added only when all WDI pages are
    // included.
    if (fromFirst(BuiltReport::Wdi)) {
        const int wdi = add(QStringLiteral("WDI Report"), QStringLiteral("WDI"), -1);
        if (whole(BuiltReport::Wdi))
            add(QStringLiteral("Diagram"), QStringLiteral("WDIDiagram"), wdi);
    }
    return entries;
}

namespace {

// Begins a PDF, lets `addContent` fill it and ends it; a failure to begin
// leaves no file, a failure after that removes the half-written one.
template<typename AddContent>
WriteResult writePdf(const QString &fileName, const PdfOptions &options, QString *errorText,
                     AddContent addContent)
{
    // Only CorvaneError is caught; any other exception leaves this function without abort being
    // called.
    PdfWriter writer(fileName, options);
    try {
        writer.begin();
    } catch (const CorvaneError &error) {
        if (errorText)
            *errorText = error.message();
        return BeginFailed;
    }
    // After a successful begin, any CorvaneError from adding content or from end aborts the writer
    // so the half-written file is removed.
    try {
        addContent(writer);
        writer.end();
    } catch (const CorvaneError &error) {
        writer.abort();
        if (errorText)
            *errorText = error.message();
        return WriteFailed;
    }
    return Written;
}

} // namespace

WriteResult writeReport(const ReportPages &pages, int from, int to, const PdfOptions &options,
                        Outlines outlines, const QString &fileName, QString *errorText)
{
    PdfOptions used = options;
    // The outlines view is switched to the normal view when no outlines will be written.
    if (used.pageView == PdfOptions::OutlinesView && outlines == WithoutOutlines)
        used.pageView = PdfOptions::NormalView;
    return writePdf(fileName, used, errorText, [&](PdfWriter &writer) {
        // Every page is drawn with its own document's number, so the pages
        // keep the numbers they carry on paper.
        for (const ReportPages::Span &span : pages.spans(from, to))
            writer.addPages(pages.layout(span.document), span.firstPage - 1, span.lastPage - 1);
        if (outlines == WithoutOutlines)
            return;
        // Page counts per document let reportOutline tell whole documents from partial ones.
        std::array<int, BuiltReport::DocumentCount> counts {};
        for (int i = 0; i < BuiltReport::DocumentCount; ++i)
            counts[size_t(i)] = pages.pageCount(BuiltReport::Document(i));
        // Maps each outline list index to the writer's id; reportOutline always adds a parent
        // before its children, so ids[entry.parent] is already filled.
        QList<int> ids;
        for (const OutlineEntry &entry : reportOutline(pages.report(), counts, from, to))
            ids.append(writer.addOutlineEntry(entry.caption, entry.bookmark,
                                              entry.parent >= 0 ? ids[entry.parent] : -1));
    });
}

WriteResult writeDocument(PageLayout *layout, int from, int to, const PdfOptions &options,
                          const QString &fileName, QString *errorText)
{
    return writePdf(fileName, options, errorText, [&](PdfWriter &writer) {
        // A range covering the whole document, e.g. 0..99 on 20 pages, adds it in one piece; any
        // other range adds only those pages, less one each.
        if (from <= 1 && to >= layout->pageCount())
            writer.addDocument(layout);
        else
            writer.addPages(layout, from - 1, to - 1);
    });
}

QString beginErrorMessage(const QString &errorText)
{
    return QStringLiteral("Error occurred while creating the PDF: \n\n") + errorText + QStringLiteral("\n\n")
        + QStringLiteral(
               "Please check that the PDF file is not already open in the Acrobat Reader or that the "
               "location where you are writing the PDF file to has enough space and is not write "
               "protected.");
}

} // namespace PdfCreation
