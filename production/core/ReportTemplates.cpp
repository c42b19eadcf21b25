/*
 * Opens the section and heading tables of one layout's code for the object's lifetime and answers
 * folder and document lookups on them. The constructor closes both tables, renames them by the
 * layout code and opens them shared. It then walks down three folder levels to find the template
 * root and the systems folder; each level is empty when the one above it is empty. childFolder and
 * document each seek on a two-part key: a code, plus a NodeIndex padded to the width the sections
 * table defines.
 */
#include "ReportTemplates.h"

#include "PreparedFolders.h"
#include "TMData.h"

namespace {

const QString CodeField = QStringLiteral("Code");
const QString NodeIndexField = QStringLiteral("NodeIndex");

} // namespace

ReportTemplates::ReportTemplates(TMData *data, ReportCatalogue::Layout layout)
    : m_data(data)
{
    const QString code = ReportCatalogue::layoutCode(layout);
    XbTable &sections = m_data->DSet_ReportSections;
    XbTable &headings = m_data->DSet_ReportHeadings;
    // Both tables are closed first, so the renames below also work when the tables are still open
    // on another layout's files.
    sections.close();
    headings.close();
    sections.setTableName(QStringLiteral("DB_ReportSections_%1.DBF").arg(code));
    headings.setTableName(QStringLiteral("DB_ReportHeadings_%1.DBF").arg(code));
    m_data->OpenTable(sections, TMData::SharedOpen);
    // If the headings table fails to open, the sections table opened just above is closed before
    // rethrowing, because a destructor never runs for a constructor that throws.
    try {
        m_data->OpenTable(headings, TMData::SharedOpen);
    } catch (...) {
        sections.close();
        throw;
    }
    // The default of 4 in m_indexWidth is replaced by the table's own width, so key() pads
    // NodeIndex the way the stored keys are padded.
    m_indexWidth = sections.definedSize(sections.field(NodeIndexField));
    const QString top =
        childFolder(QString(sections.definedSize(sections.field(CodeField)), QLatin1Char('0')), 10);
    if (!top.isEmpty())
        m_root = childFolder(top, 0);
    if (!m_root.isEmpty())
        m_systems = childFolder(m_root, 0);
}

ReportTemplates::~ReportTemplates()
{
    m_data->DSet_ReportSections.close();
    m_data->DSet_ReportHeadings.close();
}

QVariantList ReportTemplates::key(const QString &code, int nodeIndex) const
{
    // One value per field of the tag: a single value would be cut to the
    // width of the code.
    return {code, PreparedFolders::FormatIndex(nodeIndex, m_indexWidth)};
}

// The first folder of that parent and position (PARINDESC orders equal
// positions by description).
QString ReportTemplates::childFolder(const QString &parent, int nodeIndex) const
{
    // A blank parent, which is what a missing level above yields, ends the chain without a seek.
    if (parent.trimmed().isEmpty())
        return QString();
    XbTable &sections = m_data->DSet_ReportSections;
    TMData::TagGuard guard(sections);
    sections.setIndexTag(QStringLiteral("PARINDESC"));
    if (!sections.findKey(key(parent, nodeIndex)))
        return QString();
    return sections.text(CodeField).trimmed();
}

std::optional<QByteArray> ReportTemplates::document(const QString &folder, int nodeIndex) const
{
    if (folder.isEmpty())
        return std::nullopt;
    XbTable &headings = m_data->DSet_ReportHeadings;
    TMData::TagGuard guard(headings);
    headings.setIndexTag(QStringLiteral("FLDINDESC"));
    // An empty m_root (no template root found) reaches here as an empty folder and gives nullopt.
    if (!headings.findKey(key(folder, nodeIndex)))
        return std::nullopt;
    QByteArray rtf;
    TMData::LoadRichText(&rtf, headings, QStringLiteral("Heading"));
    return rtf;
}

QByteArray ReportTemplates::rootDocument(int nodeIndex) const
{
    // A missing document and a null memo both come back as an empty array here.
    return document(m_root, nodeIndex).value_or(QByteArray());
}
