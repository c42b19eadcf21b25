/*
 * Finds and creates folders of the prepared comments table by following parent links. findChild
 * looks a folder up by parent code and zero-padded NodeIndex under the PARINDESC tag, and both
 * public functions chain such lookups down from the all-zero top-level code. EnsureRequiredFolders
 * appends a record for each required folder it does not find. FolderForPage renumbers TREC pages,
 * then descends from category to section. Both restore the caller's index tag before returning.
 */
#include "PreparedFolders.h"
#include "XbRecordEdit.h"

#include "CorvaneError.h"
#include "TMData.h"
#include "XbTable.h"

namespace PreparedFolders {

namespace {

// One folder that must exist; desc and the margins are written only when the record has to be
// created.
struct RequiredFolder
{
    // TopLevel is the all-zero code, CodeThree the folder whose own Code is 3 padded to the Code
    // width, and CategoryZero the top-level folder at NodeIndex 0.
    enum Parent { TopLevel, CodeThree, CategoryZero };
    Parent parent;
    int nodeIndex;
    const char *desc;
    int leftMargin;
    int rightMargin;
};

// Row order matters: EnsureRequiredFolders pairs each row with the same position of its remembered
// array, so rows 2 to 5 fill the CustomFolderCodes fields and rows 0 and 1 are only ensured.
const RequiredFolder Required[] = {
    {RequiredFolder::TopLevel, 9, "WDI", 360, 360},
    {RequiredFolder::CodeThree, 11, "Stairways", 3600, 720},
    {RequiredFolder::CategoryZero, 1, "Custom Title Page Header", 360, 360},
    {RequiredFolder::CategoryZero, 2, "Custom Footer for Pages 2-n", 360, 360},
    {RequiredFolder::CategoryZero, 3, "Custom Title Page Disclaimer", 1440, 1440},
    {RequiredFolder::CategoryZero, 4, "Custom Title Page Inspection Details", 1440, 1440},
};

int width(const XbTable &table, const char *field)
{
    return table.definedSize(table.field(QLatin1String(field)));
}

// The code of the folder under `parent` at `nodeIndex`, or empty.
QString findChild(XbTable &folders, const QString &parent, int nodeIndex)
{
    // The tag is left switched, so callers save and restore it; the key is the parent code, then
    // the padded NodeIndex.
    folders.setIndexTag(QStringLiteral("PARINDESC"));
    if (!folders.findKey(QVariantList {parent, FormatIndex(nodeIndex, width(folders, "NodeIndex"))}))
        return QString();
    return folders.text(QStringLiteral("Code"));
}

} // namespace

QString FormatIndex(qint64 n, int w)
{
    QString digits = QStringLiteral("%1").arg(n, w, 10, QLatin1Char('0'));
    // Example: n = 7 and w = 4 give "0007"; n = 12345 and w = 4 give five digits, too wide, so
    // "0000"; any negative n also gives all zeros.
    if (digits.size() > w || n < 0)
        digits = QString(w, QLatin1Char('0'));
    return digits;
}

CustomFolderCodes EnsureRequiredFolders(XbTable &folders)
{
    CustomFolderCodes codes;
    // Saved because findChild and the CodeThree case change the tag.
    const QString previousTag = folders.indexTag();
    const int codeWidth = width(folders, "Code");
    // Top-level folders have a ParentCode of zeros as wide as Code, e.g. "0000" for a width of 4.
    const QString topLevel(codeWidth, QLatin1Char('0'));
    QString *const remembered[] = {nullptr,       nullptr,           &codes.titlePageHeader,
                                   &codes.footer, &codes.disclaimer, &codes.inspectionDetails};
    int row = 0;
    for (const RequiredFolder &r : Required) {
        QString parent;
        switch (r.parent) {
        case RequiredFolder::TopLevel:
            parent = topLevel;
            break;
        case RequiredFolder::CodeThree:
            folders.setIndexTag(QStringLiteral("CODE"));
            // Without a folder whose Code is 3, parent stays empty and the Stairways row ends with
            // an empty code.
            if (folders.findKey(FormatIndex(3, codeWidth)))
                parent = FormatIndex(3, codeWidth);
            break;
        case RequiredFolder::CategoryZero:
            parent = findChild(folders, topLevel, 0);
            break;
        }
        QString code;
        if (!parent.isEmpty()) {
            code = findChild(folders, parent, r.nodeIndex);
            // Only a missing folder is created; an existing one keeps its description, margins and
            // flags.
            if (code.isEmpty()) {
                try {
                    code = TMData::NextFreeCode(folders, QStringLiteral("Code"), QStringLiteral("CODE"));
                    XbRecordEdit record(folders, XbRecordEdit::NewRecord);
                    folders.setText(QStringLiteral("ParentCode"), parent);
                    folders.setText(QStringLiteral("NodeIndex"),
                                    FormatIndex(r.nodeIndex, width(folders, "NodeIndex")));
                    folders.setText(QStringLiteral("Code"), code);
                    folders.setText(QStringLiteral("Desc"), QLatin1String(r.desc));
                    folders.setLogical(folders.field(QStringLiteral("ReadOnly")), true);
                    folders.setLogical(folders.field(QStringLiteral("AllowAdds")), true);
                    folders.setInteger(folders.field(QStringLiteral("LMargin")), r.leftMargin);
                    folders.setInteger(folders.field(QStringLiteral("RMargin")), r.rightMargin);
                    record.commit();
                } catch (const CorvaneError &) {
                    code.clear();
                }
            }
        }
        // The nullptr entries for WDI and Stairways mean those folders are ensured but their codes
        // are not returned.
        if (remembered[row])
            *remembered[row] = code;
        ++row;
    }
    folders.setIndexTag(previousTag);
    return codes;
}

// TREC pages are renumbered onto the standard tree first. Category 2 section 8 becomes 11, and
// section 9 becomes 8. Category 6 section 7 becomes 8. Category 7 section 7 becomes category 6
// section 7, and section 8 becomes category 6 section 11.
QString FolderForPage(XbTable &folders, int category, int section, bool trecLayout)
{
    if (trecLayout) {
        if (category == 2) {
            if (section == 8)
                section = 11;
            else if (section > 8)
                --section;
        } else if (category == 6) {
            if (section > 6)
                ++section;
        } else if (category == 7) {
            if (section == 7) {
                category = 6;
            } else if (section == 8) {
                category = 6;
                section = 11;
            }
        }
    }
    const QString previousTag = folders.indexTag();
    const QString topLevel(width(folders, "Code"), QLatin1Char('0'));
    QString code = findChild(folders, topLevel, category);
    // A missing category folder returns empty without a second search.
    if (!code.isEmpty() && section != -1)
        code = findChild(folders, code, section);
    folders.setIndexTag(previousTag);
    return code;
}

} // namespace PreparedFolders
