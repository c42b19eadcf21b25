/*
 * Builds the description of every table the program keeps (its file name, its field list and its
 * index tags) and creates a table from such a description in a given folder. Small helpers turn a
 * name into a field definition of one type letter and fixed width, and `tag()` pairs a tag name
 * with its key expression. `piReports()` lays out its fields in three runs, expanding
 * `SystemFields` into the middle run. The other schemas are written out directly, and
 * `reportSections()` and `exportTables()` reuse existing schemas under other file names.
 * `create()` joins the folder and file name and passes the schema to `XbTable::create`.
 */
#include "TableSchemas.h"

#include "XbTable.h"

#include <QDir>

namespace {

// A character field of the given width with no decimals; the width is also the longest text the
// field holds.
XbFieldDef chars(const char *name, int width)
{
    return {QLatin1String(name), 'C', width, 0};
}
// A memo field always takes a width of 4 in the record, whatever the length of its text.
XbFieldDef memo(const char *name)
{
    return {QLatin1String(name), 'M', 4, 0};
}
// Dates take 8 characters, which is the form `DTOS()` in the ReportDate tag sorts on.
XbFieldDef date(const char *name)
{
    return {QLatin1String(name), 'D', 8, 0};
}
XbFieldDef logical(const char *name)
{
    return {QLatin1String(name), 'L', 1, 0};
}
XbFieldDef integer(const char *name)
{
    return {QLatin1String(name), 'I', 4, 0};
}
// Currency ('Y') and real ('B') fields are both 8 wide with 4 decimals.
XbFieldDef currency(const char *name)
{
    return {QLatin1String(name), 'Y', 8, 4};
}
XbFieldDef real(const char *name)
{
    return {QLatin1String(name), 'B', 8, 4};
}
// Both flags are false here; `profiles()` builds its one tag by hand because it needs the second
// flag set.
XbTagDef tag(const char *name, const char *expression)
{
    return {QLatin1String(name), QLatin1String(expression), false, false};
}

// These match the widths TMData assumes for report numbers, codes and node indexes until it reads
// them from the opened tables.
constexpr int ReportNoWidth = 15;
constexpr int CodeWidth = 5;
constexpr int NodeIndexWidth = 4;
constexpr int PulldownValueWidth = 30;

// The flag and comment field of each inspected system, then the pulldown
// value fields of its group, in the order of the table.
const char *const SystemFields[][2] = {
    // Structural systems
    {"FndFlg", "FndCmt"},
    {"GradingFlg", "GradingCmt"},
    {"RoofCvrFlg", "RoofCvrCmt"},
    {"RfAtticFlg", "RfAtticCmt"},
    {"WallsFlg", "WallsCmt"},
    {"CeilFlrFlg", "CeilFlrCmt"},
    {"DoorsFlg", "DoorsCmt"},
    {"WindowsFlg", "WindowsCmt"},
    {"FireplcFlg", "FireplcCmt"},
    {"PorchesFlg", "PorchesCmt"},
    {"SSOtherFlg", "SSOtherCmt"},
    // Electrical systems
    {"SrvcEntFlg", "SrvcEntCmt"},
    {"BranchFlg", "BranchCmt"},
    // Heating, ventilation and air conditioning
    {"HeatFlg", "HeatCmt"},
    {"CoolFlg", "CoolCmt"},
    {"DuctsFlg", "DuctsCmt"},
    {"HeatType", nullptr},
    {"HeatESrc", nullptr},
    {"CoolType", nullptr},
    {"CoolESrc", nullptr},
    // Plumbing
    {"WSupplyFlg", "WSupplyCmt"},
    {"WDrainsFlg", "WDrainsCmt"},
    {"WHeatFlg", "WHeatCmt"},
    {"HydroFlg", "HydroCmt"},
    {"WHeatESrc", nullptr},
    // Appliances
    {"DishwshFlg", "DishwshCmt"},
    {"DisposrFlg", "DisposrCmt"},
    {"RangeHdFlg", "RangeHdCmt"},
    {"CooktopFlg", "CooktopCmt"},
    {"MicrowvFlg", "MicrowvCmt"},
    {"CompactFlg", "CompactCmt"},
    {"BathFanFlg", "BathFanCmt"},
    {"VacuumFlg", "VacuumCmt"},
    {"GDoorOpFlg", "GDoorOpCmt"},
    {"DBellFlg", "DBellCmt"},
    {"DryVentFlg", "DryVentCmt"},
    {"BuiltinFlg", "BuiltinCmt"},
    // Optional systems
    {"SprinkFlg", "SprinkCmt"},
    {"PoolsFlg", "PoolsCmt"},
    {"OutbldFlg", "OutbldCmt"},
    {"OutCookFlg", "OutCookCmt"},
    {"GasLineFlg", "GasLineCmt"},
    {"WellsFlg", "WellsCmt"},
    {"SepticFlg", "SepticCmt"},
    {"SecureFlg", "SecureCmt"},
    {"FireFlg", "FireCmt"},
    {"OutCookSrc", nullptr},
    {"WellsPump", nullptr},
    {"WellsStor", nullptr},
};

} // namespace

// Stops at the first 'M' field; a schema with no fields has no memo.
bool TableSchema::hasMemo() const
{
    for (const XbFieldDef &f : fields) {
        if (f.type == 'M')
            return true;
    }
    return false;
}

namespace TableSchemas {

// Field order is part of the format, because records are copied field by field in field order. The
// fields run from the fixed client, property and fee fields, through the inspected systems, to the
// later fields appended at the end.
TableSchema piReports()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_PIReports.DBF");
    s.fields = {
        chars("ReportNo", ReportNoWidth),
        date("ReportDate"),
        chars("CCompany", 40),
        chars("CLName", 30),
        chars("CFName", 20),
        chars("CMI", 1),
        chars("CAdr1No", 10),
        chars("CAdr1Name", 40),
        chars("CAdr2", 40),
        chars("CCity", 30),
        chars("CState", 2),
        chars("CZip", 10),
        chars("CPhone", 14),
        chars("PAdr1No", 10),
        chars("PAdr1Name", 40),
        chars("PAdr2", 40),
        chars("PCity", 30),
        chars("PState", 2),
        chars("PZip", 10),
        chars("InspLic", 30),
        chars("SpInspLic", 30),
        integer("FeeCharged"),
        integer("FeeOwed"),
        date("FeeLastPay"),
        memo("AddInfoCmt"),
    };
    // Each entry with a comment name becomes a one-character flag followed by a memo, for example
    // FndFlg (C, 1) then FndCmt (M). An entry with a null second name becomes a single
    // 30-character pulldown value field, for example HeatType.
    for (const auto &system : SystemFields) {
        if (system[1]) {
            s.fields.append(chars(system[0], 1));
            s.fields.append(memo(system[1]));
        } else {
            s.fields.append(chars(system[0], PulldownValueWidth));
        }
    }
    s.fields += {
        memo("CoverPage"),
        memo("AddPages"),
        chars("CLName2", 30),
        chars("CFName2", 20),
        chars("CMI2", 1),
        chars("CPhoneE", 14),
        chars("CPhoneC", 14),
        chars("CPhoneP", 14),
        chars("CPhoneF", 14),
        chars("CEmail", 60),
        memo("CNotes"),
        currency("FeeBal"),
        memo("FeeNotes"),
        real("FeeTaxRate"),
        memo("PNotes"),
        chars("BRealtor", CodeWidth),
        chars("BAgent", CodeWidth),
        chars("SRealtor", CodeWidth),
        chars("SAgent", CodeWidth),
        memo("RNotes"),
        chars("FeePayType", 20),
        chars("FeePayInfo", 60),
    };
    // The UPPER() keys make look-ups by report number, name or address ignore case. `DTOS()` turns
    // the date into text that sorts in date order.
    s.tags = {
        tag("REPORTNO", "UPPER(REPORTNO)"), tag("ReportDate", "DTOS(REPORTDATE)"),
        tag("LastName", "UPPER(CLNAME)"),   tag("FirstName", "UPPER(CFNAME)"),
        tag("PropStrNo", "UPPER(PADR1NO)"), tag("PropStrNam", "UPPER(PADR1NAME)"),
        tag("PropStr2", "UPPER(PADR2)"),    tag("PropCity", "UPPER(PCITY)"),
    };
    return s;
}

TableSchema wdiReports()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_WDIReports.DBF");
    // One record per report number, with the whole WDI report held in a single memo.
    s.fields = {chars("ReportNo", ReportNoWidth), logical("ReadOnly"), memo("Report")};
    s.tags = {tag("REPORTNO", "UPPER(REPORTNO)")};
    return s;
}

TableSchema serviceHistory()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_ServiceHistory.dbf");
    s.fields = {chars("ReportNo", ReportNoWidth), chars("InspCode", CodeWidth), currency("InspCost")};
    // RPTINSP puts the upper-cased report number before the service code, so all services of one
    // report sit together, ordered by code.
    s.tags = {tag("REPORTNO", "UPPER(REPORTNO)"), tag("RPTINSP", "UPPER(REPORTNO)+INSPCODE"),
              tag("INSPCODE", "INSPCODE")};
    return s;
}

TableSchema inspectionServices()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_InspectionServices.dbf");
    s.fields = {chars("InspCode", CodeWidth), chars("InspDesc", 50), currency("InspCost"),
                logical("Taxable")};
    // DESCCODE follows the description with the code, so services with the same description still
    // get distinct keys.
    s.tags = {tag("DESCCODE", "UPPER(INSPDESC)+INSPCODE"), tag("INSPCODE", "INSPCODE"),
              tag("INSPDESC", "INSPDESC")};
    return s;
}

TableSchema realtors()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_Realtors.dbf");
    s.fields = {chars("RCode", CodeWidth), chars("Realtor", 50), chars("Address1", 40), chars("Address2", 40),
                chars("City", 30),         chars("State", 2),    chars("Zipcode", 10),  chars("Phone", 14),
                chars("Fax", 14),          memo("Notes")};
    s.tags = {tag("RCODE", "RCODE"), tag("REALTOR", "REALTOR")};
    return s;
}

TableSchema agents()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_Agents.dbf");
    s.fields = {chars("ACode", CodeWidth), chars("Agent", 50), chars("Phone", 14), chars("Cellular", 14),
                chars("Fax", 14),          chars("Pager", 14), chars("email", 60), memo("Notes")};
    s.tags = {tag("ACODE", "ACODE"), tag("AGENT", "AGENT")};
    return s;
}

TableSchema pullDowns()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_PullDowns2.DBF");
    // Parent and Index are 4 characters each. PI lists a parent's items in Index order, and PD
    // lists them by description.
    s.fields = {chars("Type", 1), chars("Parent", 4), chars("Index", 4), chars("Desc", 50)};
    s.tags = {tag("PI", "PARENT+INDEX"), tag("PD", "PARENT+DESC")};
    return s;
}

TableSchema preparedFolders()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_PreparedFolders.DBF");
    // PARINDESC orders the entries with one ParentCode by NodeIndex, then by description.
    s.fields = {chars("ParentCode", CodeWidth),
                chars("NodeIndex", NodeIndexWidth),
                chars("Code", CodeWidth),
                chars("Desc", 60),
                logical("ReadOnly"),
                logical("AllowAdds"),
                integer("LMargin"),
                integer("RMargin")};
    // Descriptions compare without regard to case, so "apple" and "Apple"
    // sort together and a look-up by the start of one finds both.
    s.tags = {tag("CODE", "CODE"), tag("PARINDESC", "PARENTCODE+NODEINDEX+UPPER(DESC)")};
    return s;
}

TableSchema preparedComments()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_PreparedComments.DBF");
    s.fields = {chars("FolderCode", CodeWidth),
                chars("NodeIndex", NodeIndexWidth),
                chars("Code", CodeWidth),
                chars("Desc", 60),
                logical("ReadOnly"),
                memo("Comment")};
    // FLDDESC leaves out NodeIndex, so a comment can be found by folder and description alone.
    s.tags = {tag("CODE", "CODE"), tag("FLDINDESC", "FOLDERCODE+NODEINDEX+UPPER(DESC)"),
              tag("FLDDESC", "FOLDERCODE+UPPER(DESC)")};
    return s;
}

TableSchema inspectors()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_Inspectors.dbf");
    s.fields = {chars("InspCode", CodeWidth),
                chars("LastName", 30),
                chars("FirstName", 20),
                chars("MI", 1),
                chars("StateLic", 30),
                chars("Sponsor", CodeWidth),
                chars("DBCode", CodeWidth),
                chars("WDILic", 30),
                logical("PICert"),
                logical("WDICert")};
    s.tags = {tag("INSPCODE", "INSPCODE")};
    return s;
}

TableSchema profiles()
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_Profiles.dbf");
    s.fields = {chars("PROFILE", 50), chars("PICODE", 5), chars("WDICODE", 5)};
    // The only tag with its second flag set; the field widths here are written as literals rather
    // than through CodeWidth.
    s.tags = {{QStringLiteral("PROFILE"), QStringLiteral("PROFILE"), false, true}};
    return s;
}

// Same fields and tags as the prepared folders, in a file named after the layout; code "01" gives
// DB_ReportSections_01.DBF.
TableSchema reportSections(const QString &layoutCode)
{
    TableSchema s = preparedFolders();
    s.fileName = QStringLiteral("DB_ReportSections_%1.DBF").arg(layoutCode);
    return s;
}

TableSchema reportHeadings(const QString &layoutCode)
{
    TableSchema s;
    s.fileName = QStringLiteral("DB_ReportHeadings_%1.DBF").arg(layoutCode);
    s.fields = {chars("FolderCode", CodeWidth),
                chars("NodeIndex", NodeIndexWidth),
                chars("Code", CodeWidth),
                chars("Desc", 60),
                logical("ReadOnly"),
                memo("Heading"),
                chars("CmtField", 10),
                chars("FlgField", 10)};
    // Unlike the prepared comments' tag, this key uses DESC without UPPER(), so descriptions here
    // sort with case counting.
    s.tags = {tag("CODE", "CODE"), tag("FLDINDESC", "FOLDERCODE+NODEINDEX+DESC")};
    return s;
}

QList<TableSchema> inspectorTables()
{
    // The nine tables of an inspector folder; the inspector and profile tables are shared, and the
    // layout tables are made per layout.
    return {piReports(),      wdiReports(), agents(),          realtors(),        inspectionServices(),
            serviceHistory(), pullDowns(),  preparedFolders(), preparedComments()};
}

QList<TableSchema> sharedTables()
{
    return {inspectors(), profiles()};
}

QList<TableSchema> exportTables()
{
    QList<TableSchema> out = {piReports(),      wdiReports(), inspectionServices(),
                              serviceHistory(), realtors(),   agents()};
    // Keeps the text between the "DB_" prefix and the last dot, then adds "DBX_" and a lower-case
    // extension. For "DB_PIReports.DBF", mid(3, 12 - 3) gives "PIReports", so the result is
    // "DBX_PIReports.dbf".
    for (TableSchema &s : out)
        s.fileName = QLatin1String("DBX_") + s.fileName.mid(3, s.fileName.lastIndexOf(QLatin1Char('.')) - 3)
            + QLatin1String(".dbf");
    return out;
}

void create(const TableSchema &schema, const QString &folder)
{
    // The file name is taken relative to `folder`; an absolute file name in a schema would
    // override it through `QDir::filePath`.
    XbTable::create(QDir(folder).filePath(schema.fileName), schema.fields, schema.tags);
}

} // namespace TableSchemas
