/*
 * Provides the non-widget parts of the cover, additional information and summary text pages.
 * geometry() chooses page margins in twips from the category, layout and client info style, and
 * applyGeometry() sets them and the default tab on a RichDocument. memoField() and completeFlag()
 * give the storage field and completion flag of those three pages only. resetToCommentFont()
 * empties a document and gives each part the preferred font with black text. summaryTemplate() and
 * customFooter() each locate a folder code first and then load the RTF of the matching record,
 * returning an empty array whenever a table, folder or record is missing.
 */
#include "TextPages.h"

#include "AppSettings.h"
#include "InstalledFonts.h"
#include "PageStatus.h"
#include "PreparedFolders.h"
#include "RichDocument.h"
#include "TMData.h"
#include "TableSchemas.h"
#include "XbTable.h"

#include <QFile>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>

using namespace ReportCatalogue;

namespace TextPages {

namespace {

// Heights (twips) of the additional information box on the printed first
// page, by ClientInfoStyle 200 and 201: the editor shows as much.
struct BoxHeights
{
    int style200;
    int style201;
};

// A layout outside the listed cases falls back to the XX and OK heights.
BoxHeights additionalInfoBox(Layout layout)
{
    switch (layout) {
    case Layout::XX:
    case Layout::OK:
        return {6660, 7020};
    case Layout::AZ:
    case Layout::CAN:
        return {6660, 7200};
    case Layout::TX:
    case Layout::TX7A1:
    case Layout::TX72:
        return {5940, 6300};
    }
    return {6660, 7020};
}

// Defined width of a field, used to pad codes and indexes to the stored key width.
int fieldWidth(const XbTable &table, const char *field)
{
    return table.definedSize(table.field(QLatin1String(field)));
}

// The code of the folder under `parent` at `nodeIndex` in a table with the
// folder fields and its PARINDESC tag, or empty.
QString childFolder(XbTable &sections, const QString &parent, int nodeIndex)
{
    // The key is the parent code plus the node index padded to the NodeIndex width.
    const QString key = PreparedFolders::FormatIndex(nodeIndex, fieldWidth(sections, "NodeIndex"));
    if (!sections.findKey(QVariantList {parent, key}))
        return QString();
    return sections.text(QStringLiteral("Code"), XbTable::TrimTrailingBlanks);
}

constexpr int SummaryFolderIndex = 10; // top-level folder of the summary pages
constexpr int SummaryChildIndex = 0;
// NodeIndex of the record whose Heading holds the summary template inside the summary folder.
constexpr int SummaryHeadingIndex = 9000;
constexpr int FooterFolderIndex = 2; // below the top-level folder 0

} // namespace

// For example, AdditionalInfo in TX72 with style 201 and a page height of 15840 gives left 1820,
// right 1790 and bottom 15840 - 6300 = 9540.
Geometry geometry(int category, Layout layout, int clientInfoStyle, int pageHeight)
{
    Geometry g;
    switch (category) {
    case CoverPage:
    case SummaryPages:
        g.top = 360;
        g.bottom = 720;
        g.left = 360;
        g.right = 360;
        break;
    case AdditionalInfo: {
        g.top = 0;
        g.left = layout == Layout::TX72 ? 1820 : 1440;
        g.right = layout == Layout::TX72 ? 1790 : 1440;
        const BoxHeights box = additionalInfoBox(layout);
        if (clientInfoStyle == 200)
            g.bottom = pageHeight - box.style200;
        else if (clientInfoStyle == 201)
            g.bottom = pageHeight - box.style201;
        else
            g.keepsBottom = true;
        break;
    }
    default:
        // The system sections leave room for the check box column.
        g.left = 3240;
        g.right = 720;
        break;
    }
    return g;
}

void applyGeometry(RichDocument *document, const Geometry &geometry)
{
    // With keepsBottom set, the document's current bottom margin is passed back unchanged.
    const int bottom = geometry.keepsBottom ? document->pageSetup().marginBottom : geometry.bottom;
    document->setPageMargins(geometry.left, geometry.top, geometry.right, bottom);
    document->setDefaultTabStop(geometry.defaultTab);
}

QString memoField(int category)
{
    // Only the three text pages get a memo field here; their fields are looked up in the Standard
    // family with section -1.
    if (category != CoverPage && category != AdditionalInfo && category != SummaryPages)
        return QString();
    return PageStatus::pageFields(Family::Standard, category, -1).memoField;
}

int completeFlag(int category)
{
    if (category != CoverPage && category != AdditionalInfo && category != SummaryPages)
        return 0;
    return PageStatus::pageFields(Family::Standard, category, -1).completeFlag;
}

QFont commentFont(const PreferenceSettings &preferences)
{
    // Falls back to Arial when the preferred font is not installed, and to 10 points when the size
    // is 0 or negative.
    const QString family = InstalledFonts::isInstalled(preferences.commentFont) ? preferences.commentFont
                                                                                : QStringLiteral("Arial");
    QFont font(family);
    font.setPointSize(preferences.commentFontSize > 0 ? preferences.commentFontSize : 10);
    // 0 regular, 1 italic, 2 bold, 3 bold italic.
    font.setItalic(preferences.commentFontStyle & 1);
    font.setBold(preferences.commentFontStyle & 2);
    return font;
}

void resetToCommentFont(RichDocument *document, const PreferenceSettings &preferences)
{
    document->clear();
    document->setDefaultFont(commentFont(preferences));
    // A document has no default colour, so the empty paragraph of each
    // part carries black for the text typed into it.
    QTextCharFormat black;
    black.setForeground(Qt::black);
    for (int i = 0; i < RichDocument::PartCount; ++i) {
        QTextCursor cursor(document->part(RichDocument::Part(i)));
        cursor.mergeBlockCharFormat(black);
    }
    // The reset formatting would otherwise leave every part marked as modified.
    for (int i = 0; i < RichDocument::PartCount; ++i)
        document->part(RichDocument::Part(i))->setModified(false);
}

QByteArray summaryTemplate(const QString &templatesDir, Layout layout)
{
    const QString code = layoutCode(layout);
    XbTable sections;
    sections.setFolder(templatesDir);
    sections.setTableName(TableSchemas::reportSections(code).fileName);
    XbTable headings;
    headings.setFolder(templatesDir);
    headings.setTableName(TableSchemas::reportHeadings(code).fileName);
    if (!QFile::exists(sections.filePath()) || !QFile::exists(headings.filePath()))
        return QByteArray();

    // Both objects close their tables when they go.
    sections.open();
    sections.setIndexTag(QStringLiteral("PARINDESC"));
    // The top-level folder code is all zeros, as wide as the Code field.
    const QString topLevel(fieldWidth(sections, "Code"), QLatin1Char('0'));
    QString folder = childFolder(sections, topLevel, SummaryFolderIndex);
    if (!folder.isEmpty())
        folder = childFolder(sections, folder, SummaryChildIndex);
    // The sections table is closed before the headings table is opened.
    sections.close();
    if (folder.isEmpty())
        return QByteArray();

    headings.open();
    headings.setIndexTag(QStringLiteral("FLDINDESC"));
    const QString index =
        PreparedFolders::FormatIndex(SummaryHeadingIndex, fieldWidth(headings, "NodeIndex"));
    // The path is top level, then child 10, then its child 0, and in that folder heading 9000; any
    // step that misses yields an empty array.
    if (!headings.findKey(QVariantList {folder, index}))
        return QByteArray();
    QByteArray rtf;
    TMData::LoadRichText(&rtf, headings, QStringLiteral("Heading"));
    return rtf;
}

QByteArray customFooter(XbTable &preparedFolders, XbTable &preparedComments)
{
    const QString folder =
        PreparedFolders::FolderForPage(preparedFolders, CoverPage, FooterFolderIndex, false);
    if (folder.isEmpty())
        return QByteArray();
    TMData::TagGuard guard(preparedComments);
    preparedComments.setIndexTag(QStringLiteral("FLDDESC"));
    // Limits the comments to the footer folder; only the first record's Comment is loaded, and an
    // empty range gives an empty array.
    preparedComments.setRange({folder}, {folder});
    preparedComments.first();
    QByteArray rtf;
    if (!preparedComments.isEof())
        TMData::LoadRichText(&rtf, preparedComments, QStringLiteral("Comment"));
    return rtf;
}

} // namespace TextPages
