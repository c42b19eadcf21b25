/*
 * Works out, for each page node of the report tree, which record field holds its memo and where
 * its completeness is kept, then builds each node's status icon from the open working records. The
 * four fixed categories take completeness from a bit of the report flags; every other page reads
 * its section's flag field. recordIcons leaves -1 wherever a node keeps its current icon.
 */
#include "PageStatus.h"

#include "CorvaneError.h"
#include "XbTable.h"

using namespace ReportCatalogue;

namespace PageStatus {

// For other categories fieldArray lists pairs, flag field then memo field: section 2 uses entries
// 4 and 5. A negative section or one past the list leaves both names empty.
PageFields pageFields(Family family, int category, int section)
{
    PageFields f;
    switch (category) {
    case CoverPage:
        f.memoField = QStringLiteral("CoverPage");
        f.completeFlag = CoverPageComplete;
        break;
    case AdditionalInfo:
        f.memoField = QStringLiteral("AddInfoCmt");
        f.completeFlag = AdditionalInfoComplete;
        break;
    case SummaryPages:
        f.memoField = QStringLiteral("AddPages");
        f.completeFlag = SummaryComplete;
        break;
    case WdiInspection:
        f.memoField = QStringLiteral("Report");
        f.completeFlag = WdiComplete;
        f.inWdiRecord = true;
        break;
    default: {
        const QStringList fields = fieldArray(family, category);
        if (section >= 0 && 2 * section + 1 < fields.size()) {
            f.flagField = fields.at(2 * section);
            f.memoField = fields.at(2 * section + 1);
        }
        break;
    }
    }
    return f;
}

QList<int> recordIcons(const QList<TreeNode> &nodes, Family family, const XbTable &work,
                       const XbTable &wdiWork, int reportFlags)
{
    // -1 is the default, so every node skipped below keeps its icon.
    QList<int> icons(nodes.size(), -1);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const TreeNode &node = nodes.at(i);
        if (node.kind != NodeKind::Page && node.kind != NodeKind::SectionPage)
            continue;
        const PageFields f = pageFields(family, node.page, node.section);
        const XbTable &record = f.inWdiRecord ? wdiWork : work;
        // Pages without a memo field, and records that are closed or at end of file, are skipped.
        if (f.memoField.isEmpty() || !record.isOpen() || record.isEof())
            continue;
        try {
            // The report flag bit decides unless the page has a section flag field, whose value
            // then replaces it.
            bool complete = reportFlags & f.completeFlag;
            if (!f.flagField.isEmpty())
                complete =
                    readSectionFlags(record.text(f.flagField, XbTable::TrimTrailingBlanks)) & Completed;
            const bool hasContent = record.memoLength(record.field(f.memoField)) > 0;
            icons[i] = pageIcon(complete, hasContent);
        } catch (const CorvaneError &) {
            // A field that cannot be read leaves its node as it is.
        }
    }
    return icons;
}

} // namespace PageStatus
