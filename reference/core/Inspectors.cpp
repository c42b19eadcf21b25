/*
 * Reads and writes the inspector table through the Inspectors class, and prepares the folders that
 * hold the database tables. Every table method first builds an OpenInspectors guard, which opens
 * DSet_Inspectors when it was closed, sets the INSPCODE tag and closes the table again when the
 * call ends. Codes are looked up padded to the InspCode field's width. Sponsor data lives in the
 * single record whose code sponsorRecordCode computes; entries skips that record, and
 * saveInspector rewrites it before the inspector's own record. The two Prepare functions create a
 * folder when it is missing, then extract from VirginDatabase.zip only the tables whose .DBF file
 * is absent.
 */
#include "Inspectors.h"
#include "XbRecordEdit.h"

#include "CorvaneError.h"
#include "Folders.h"
#include "TMData.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Scoped guard that records whether the table was already open, so the destructor closes it only
// when this guard opened it and leaves a caller's open table as it was. The tag is always switched
// to INSPCODE, so findKey in findCode searches by inspector code.
class OpenInspectors
{
public:
    explicit OpenInspectors(TMData *data)
        : m_table(data->DSet_Inspectors)
        , m_wasOpen(m_table.isOpen())
    {
        if (!m_wasOpen)
            data->OpenTable(m_table, TMData::SharedOpen);
        m_table.setIndexTag(QStringLiteral("INSPCODE"));
    }
    ~OpenInspectors()
    {
        if (!m_wasOpen)
            m_table.close();
    }
    XbTable &table() { return m_table; }

private:
    XbTable &m_table;
    bool m_wasOpen;
};

// Reads a field by name and strips its leading and trailing whitespace.
QString trimmed(XbTable &t, const char *field)
{
    return t.text(QLatin1String(field)).trimmed();
}

// Positions the table on the record with that code. The key is padded with spaces to the InspCode
// width, or cut to it, so code "7" at width 4 searches "7" followed by three spaces. A blank code
// is never looked up and gives false.
bool findCode(XbTable &t, const QString &code)
{
    const int width = t.definedSize(t.field(QStringLiteral("InspCode")));
    return !code.trimmed().isEmpty()
        && t.findKey(code.trimmed().leftJustified(width, QLatin1Char(' '), true));
}

// Trims each part and joins only the non-blank ones with single spaces. A missing middle initial
// therefore gives "Ann Lee" rather than a double space, and all-blank parts give an empty string.
QString joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            kept.append(p.trimmed());
    }
    return kept.join(QLatin1Char(' '));
}

// The patterns of the tables a database space needs, as entries of the
// empty set are named.
const char *const InspectorTablePatterns[] = {
    "DB_PIReports.*",  "DB_WDIReports.*",         "DB_Agents.*",
    "DB_Realtors.*",   "DB_InspectionServices.*", "DB_ServiceHistory.*",
    "DB_PullDowns2.*", "DB_PreparedFolders.*",    "DB_PreparedComments.*",
};
// The tables extracted into the shared folder rather than into an inspector's folder.
const char *const SharedTablePatterns[] = {"DB_Inspectors.*", "DB_Profiles.*"};

// Wildcard match without regard to case; the patterns are tried in order until the first one that
// matches.
bool matchesAny(const QString &name, const char *const *patterns, int count)
{
    for (int i = 0; i < count; ++i) {
        const QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(QLatin1String(patterns[i])),
            QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

// Whether the folder holds a file of that name in any letter case.
bool existsNoCase(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Extracts the tables matching `patterns` that the folder lacks, whole: a
// table's files come only when its .DBF is missing.  A memo or index file
// of the installed set beside the user's own table would show the set's
// records in place of his, so a table missing only one of them is left for
// pack and repair.
void extractMissing(const Folders &folders, const QString &target, const char *const *patterns, int count)
{
    // Decided before anything is extracted, as each table's files come
    // one after the other.
    QSet<QString> present;
    // Only .dbf suffixes count, in any case, and the base name is lower-cased, so "DB_Agents.DBF"
    // marks table "db_agents" as present.
    for (const QFileInfo &file : QDir(target).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
            present.insert(file.completeBaseName().toLower());
    }
    ZipArchive zip(folders.installDir() + QLatin1String("VirginDatabase.zip"), ZipArchive::ReadOnly);
    // An entry passes when it matches a pattern and its lower-cased base name was not present. For
    // example, DB_Agents.FPT is taken when DB_Agents.dbf was missing, even after the .dbf has been
    // extracted beside it.
    zip.extractAll(target, ZipArchive::KeepExisting, [&](const QString &name) {
        return matchesAny(name, patterns, count)
            && !present.contains(QFileInfo(name).completeBaseName().toLower());
    });
}

} // namespace

QString CurrentInspector::initials() const
{
    // Empty name parts add nothing, so the result can be shorter than three letters.
    return details.firstName.left(1) + details.middleInitial.left(1) + details.lastName.left(1);
}

QString CurrentInspector::captionName() const
{
    // The first name and middle initial are trimmed together, so an empty initial leaves no inner
    // double space. When both are empty, the result starts with a space before the last name.
    return QString(details.firstName + QLatin1Char(' ') + details.middleInitial).trimmed() + QLatin1Char(' ')
        + details.lastName.trimmed();
}

Inspectors::Inspectors(TMData *data)
    : m_data(data)
{ }

// Formats 1000 zero-padded to the InspCode width, e.g. width 6 gives "001000"; a width under four
// leaves "1000" as it is.
QString Inspectors::sponsorRecordCode()
{
    OpenInspectors open(m_data);
    const int width = open.table().definedSize(open.table().field(QStringLiteral("InspCode")));
    return QStringLiteral("%1").arg(1000, width, 10, QLatin1Char('0'));
}

Inspectors::FieldWidths Inspectors::fieldWidths()
{
    OpenInspectors open(m_data);
    XbTable &t = open.table();
    FieldWidths w;
    w.firstName = t.definedSize(t.field(QStringLiteral("FirstName")));
    w.lastName = t.definedSize(t.field(QStringLiteral("LastName")));
    w.piNumber = t.definedSize(t.field(QStringLiteral("StateLic")));
    w.wdiNumber = t.definedSize(t.field(QStringLiteral("WDILic")));
    return w;
}

QList<Inspectors::Entry> Inspectors::entries()
{
    const QString sponsor = sponsorRecordCode();
    OpenInspectors open(m_data);
    XbTable &t = open.table();
    QList<Entry> out;
    for (t.first(); !t.isEof(); t.next()) {
        // The code is compared untrimmed because sponsorRecordCode returns it at full field width.
        // Records with no name part are left out as well.
        const QString code = t.text(QStringLiteral("InspCode"));
        if (code == sponsor)
            continue;
        const QString name = joined({trimmed(t, "FirstName"), trimmed(t, "MI"), trimmed(t, "LastName")});
        if (name.isEmpty())
            continue;
        out.append({code, name});
    }
    return out;
}

// Returns false without touching *inspector when the code is blank or not found. The inspector's
// fields are read before the sponsor lookup because findCode moves the table onto the sponsor
// record. The sponsor fields stay empty when Sponsor is blank or names no record.
bool Inspectors::LoadCurrentInspector(const QString &code, CurrentInspector *inspector)
{
    OpenInspectors open(m_data);
    XbTable &t = open.table();
    if (!findCode(t, code))
        return false;
    // Filled locally, so *inspector is assigned only once every read has succeeded.
    CurrentInspector c;
    InspectorDetails &d = c.details;
    // The code is kept as stored, at field width, unlike the trimmed fields below.
    c.code = t.text(QStringLiteral("InspCode"));
    c.sponsorCode = trimmed(t, "Sponsor");
    c.dbCode = trimmed(t, "DBCode");
    d.lastName = trimmed(t, "LastName");
    d.firstName = trimmed(t, "FirstName");
    d.middleInitial = trimmed(t, "MI");
    d.piNumber = trimmed(t, "StateLic");
    d.wdiNumber = trimmed(t, "WDILic");
    d.piCertification = t.logical(t.field(QStringLiteral("PICert")));
    d.wdiCertification = t.logical(t.field(QStringLiteral("WDICert")));
    if (!c.sponsorCode.isEmpty() && findCode(t, c.sponsorCode)) {
        d.sponsorLastName = trimmed(t, "LastName");
        d.sponsorFirstName = trimmed(t, "FirstName");
        d.sponsorMiddleInitial = trimmed(t, "MI");
        d.sponsorPiNumber = trimmed(t, "StateLic");
        d.sponsorWdiNumber = trimmed(t, "WDILic");
        d.sponsorPiCertification = t.logical(t.field(QStringLiteral("PICert")));
        d.sponsorWdiCertification = t.logical(t.field(QStringLiteral("WDICert")));
    }
    *inspector = c;
    return true;
}

// A blank code first appends a record with TMData's next inspector code and a DBCode of 1 padded
// to its width (width 3 gives "001"); an existing code reuses its stored DBCode. With a sponsor
// last name, the shared sponsor record is updated or created and linked; otherwise the inspector's
// Sponsor is cleared. The inspector is then found again, because the sponsor write moved the
// table, and a missing record throws NotFoundError.
QString Inspectors::saveInspector(const QString &existingCode, const InspectorDetails &d,
                                  CertificationFlags flags)
{
    const QString sponsorCode = sponsorRecordCode();
    OpenInspectors open(m_data);
    XbTable &t = open.table();
    QString code = existingCode;
    QString dbCode;

    if (code.trimmed().isEmpty()) {
        code = m_data->NextInspectorCode();
        const int dbWidth = t.definedSize(t.field(QStringLiteral("DBCode")));
        dbCode = QStringLiteral("%1").arg(1, dbWidth, 10, QLatin1Char('0'));
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("InspCode"), code);
        t.setText(QStringLiteral("DBCode"), dbCode);
        record.commit();
    } else if (findCode(t, code)) {
        dbCode = trimmed(t, "DBCode");
    }

    QString sponsor;
    if (!d.sponsorLastName.trimmed().isEmpty()) {
        // CurrentRecord edits the sponsor record that findCode has just positioned on; otherwise a
        // new record is appended and given the sponsor code below.
        XbRecordEdit record(t,
                            findCode(t, sponsorCode) ? XbRecordEdit::CurrentRecord : XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("InspCode"), sponsorCode);
        t.setText(QStringLiteral("LastName"), d.sponsorLastName.trimmed());
        t.setText(QStringLiteral("FirstName"), d.sponsorFirstName.trimmed());
        t.setText(QStringLiteral("MI"), d.sponsorMiddleInitial.trimmed());
        t.setText(QStringLiteral("StateLic"), d.sponsorPiNumber.trimmed());
        t.setText(QStringLiteral("Sponsor"), QString());
        // Each save that writes the sponsor record stamps it with the DBCode of the inspector
        // being saved.
        t.setText(QStringLiteral("DBCode"), dbCode);
        t.setText(QStringLiteral("WDILic"), d.sponsorWdiNumber.trimmed());
        if (flags == WriteCertifications) {
            t.setLogical(t.field(QStringLiteral("PICert")), d.sponsorPiCertification);
            t.setLogical(t.field(QStringLiteral("WDICert")), d.sponsorWdiCertification);
        }
        record.commit();
        sponsor = sponsorCode;
    }

    if (!findCode(t, code)) {
        throw CorvaneError(CorvaneError::NotFoundError, t.filePath(),
                           QStringLiteral("The inspector %1 is no longer in the list.").arg(code.trimmed()));
    }
    XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
    t.setText(QStringLiteral("LastName"), d.lastName.trimmed());
    t.setText(QStringLiteral("FirstName"), d.firstName.trimmed());
    t.setText(QStringLiteral("MI"), d.middleInitial.trimmed());
    t.setText(QStringLiteral("StateLic"), d.piNumber.trimmed());
    t.setText(QStringLiteral("Sponsor"), sponsor);
    t.setText(QStringLiteral("WDILic"), d.wdiNumber.trimmed());
    if (flags == WriteCertifications) {
        t.setLogical(t.field(QStringLiteral("PICert")), d.piCertification);
        t.setLogical(t.field(QStringLiteral("WDICert")), d.wdiCertification);
    }
    record.commit();
    // The code as the table stores it, padded to field width.
    return t.text(QStringLiteral("InspCode"));
}

// A blank or unknown code deletes nothing.
void Inspectors::deleteInspector(const QString &code)
{
    OpenInspectors open(m_data);
    if (findCode(open.table(), code))
        open.table().deleteRecord();
}

// A blank dbCode returns NoDatabaseCode before folders is touched. Otherwise folders is switched
// to that code first, so inspectorDatabaseDir names that inspector's folder. Each failure path
// writes *message before returning.
Inspectors::SpaceResult Inspectors::PrepareDatabaseSpace(Folders *folders, const QString &dbCode,
                                                         QString *message)
{
    if (dbCode.trimmed().isEmpty())
        return NoDatabaseCode;
    folders->setInspectorDBCode(dbCode);
    const QString folder = folders->inspectorDatabaseDir();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        *message = QStringLiteral("Could not create database space for the inspector at: ")
            + QDir::toNativeSeparators(folder);
        return FolderNotCreated;
    }
    // A pack interrupted after renaming a memo file leaves it as ".pck".
    for (const char *table : {"DB_PIReports", "DB_WDIReports", "DB_PreparedComments"}) {
        const QString memo = folder + QLatin1String(table) + QLatin1String(".fpt");
        const QString pck = folder + QLatin1String(table) + QLatin1String(".pck");
        // The .pck file is renamed back only when no .fpt of that table exists in any letter case,
        // so an existing memo file is never overwritten. A failed rename is not reported.
        if (!existsNoCase(folder, QLatin1String(table) + QLatin1String(".fpt")) && QFile::exists(pck))
            QFile::rename(pck, memo);
    }
    // Only a CorvaneError becomes TablesNotCreated; any other exception propagates to the caller.
    try {
        extractMissing(*folders, folder, InspectorTablePatterns, int(std::size(InspectorTablePatterns)));
    } catch (const CorvaneError &e) {
        *message = QStringLiteral("Error occurred while creating a set of database files for the inspector: ")
            + e.fullMessage();
        return TablesNotCreated;
    }
    return SpaceReady;
}

Inspectors::SpaceResult Inspectors::PrepareSharedDatabase(const Folders &folders, QString *message)
{
    const QString folder = folders.sharedDatabaseDir();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        *message = QStringLiteral("Could not create database space for the inspector at: ")
            + QDir::toNativeSeparators(folder);
        return FolderNotCreated;
    }
    try {
        extractMissing(folders, folder, SharedTablePatterns, int(std::size(SharedTablePatterns)));
    } catch (const CorvaneError &e) {
        *message = QStringLiteral("Error occurred while creating a set of database files for the inspector: ")
            + e.fullMessage();
        return TablesNotCreated;
    }
    return SpaceReady;
}
