#pragma once

#include <QString>

class XbTable;

/*
    Codes and positions of the prepared comments library's folders.

    A folder's NodeIndex is its place among its siblings; for the top-level
    folders (ParentCode all zeros) it is also the report category, and for
    their children the section, so every page of a report finds "its"
    folder.  Some folders the program relies on are made whenever the
    tables are opened.
*/
namespace PreparedFolders {

struct CustomFolderCodes
{
    QString titlePageHeader;
    QString footer;
    QString disclaimer;
    QString inspectionDetails;
};

// n zero-padded to `width` digits; 0 when n does not fit.
QString FormatIndex(qint64 n, int width);

// Finds or creates the folders the program requires (WDI, Stairways and the
// four custom page folders) and returns the codes of the custom ones.  A
// folder that cannot be created is skipped.  The table must be open.
CustomFolderCodes EnsureRequiredFolders(XbTable &folders);

// The page's folder code, or empty.  `section` is -1 for a page without a
// section; `trecLayout` maps the REI 7A-1/7-2 pages onto the standard ones.
QString FolderForPage(XbTable &folders, int category, int section, bool trecLayout);

} // namespace PreparedFolders
