#pragma once

#include "ReportCatalogue.h"

#include <QByteArray>
#include <QString>

class QFont;
class RichDocument;
class XbTable;
struct PreferenceSettings;

/*
    The free-text pages of a report (cover page, additional information,
    summary pages) and the system sections' comments as documents: the page
    geometry each editor gets, the default font of a comment, and the
    summary's header, footer and styles taken from the layout's templates.
*/
namespace TextPages {

// Twips.
struct Geometry
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int defaultTab = 360;
    // The editor keeps the bottom margin its document has (bottom is then
    // 0): the additional information page with a ClientInfoStyle other
    // than 200 and 201.
    bool keepsBottom = false;
};

// The geometry of the editor of `category` (0, 1, 8 or a system category)
// on a page `pageHeight` twips high; `clientInfoStyle` is the preference
// that sizes the first page's box of the additional information.
Geometry geometry(int category, ReportCatalogue::Layout layout, int clientInfoStyle, int pageHeight);
// Sets the margins and the default tab stop of `document`.
void applyGeometry(RichDocument *document, const Geometry &geometry);

// The memo field of a text page ("CoverPage", "AddInfoCmt", "AddPages")
// and its bit of the report flags.
QString memoField(int category);
int completeFlag(int category);

// The comment font of the preferences: "Comment Font" (Arial when that
// family is not installed), its size and style, black.
QFont commentFont(const PreferenceSettings &preferences);

// Empties `document` and gives it the comment font as its default.
void resetToCommentFont(RichDocument *document, const PreferenceSettings &preferences);

/*
    The summary page's template: heading 9000 of the layout's
    DB_ReportHeadings table, in the summary folder of its DB_ReportSections
    table (the child with NodeIndex 0 of the top folder with NodeIndex 10).
    Empty when the layout has no templates or no such heading.  Opens and
    closes the two tables itself.  Throws CorvaneError on a damaged table.
*/
QByteArray summaryTemplate(const QString &templatesDir, ReportCatalogue::Layout layout);

/*
    The first prepared comment of the "Custom Footer for Pages 2-n" folder,
    as RTF, or empty when there is no such folder or comment.  The two
    tables must be open; their tags are restored.
*/
QByteArray customFooter(XbTable &preparedFolders, XbTable &preparedComments);

} // namespace TextPages
