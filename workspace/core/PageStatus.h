#pragma once

#include "ReportCatalogue.h"

#include <QList>

class XbTable;

/*
    The status icons of the page nodes that the working records decide:
    every page but the four general information pages, which their own
    page computes from its controls.  A page is complete by its bit in the
    report flags (cover, additional information, summary, WDI) or by bit 16
    of its section's flag, and has content when its memo is not empty.
*/
namespace PageStatus {

// For each node of `nodes`, its icon, or -1 where the node keeps the one it
// has (folders, the general pages, a field that cannot be read).
QList<int> recordIcons(const QList<ReportCatalogue::TreeNode> &nodes, ReportCatalogue::Family family,
                       const XbTable &work, const XbTable &wdiWork, int reportFlags);

// The memo field of a page and the report flag that marks it complete (0
// for system sections, whose flag field holds it).
struct PageFields
{
    QString memoField;
    QString flagField;
    int completeFlag = 0;
    bool inWdiRecord = false;
};
PageFields pageFields(ReportCatalogue::Family family, int category, int section);

} // namespace PageStatus
