#pragma once

#include <QList>
#include <QString>

class Folders;
class TMData;

// What the details dialog edits: an inspector's names and numbers and
// those of the sponsoring inspector.
struct InspectorDetails
{
    QString firstName;
    QString middleInitial;
    QString lastName;
    QString piNumber; // StateLic
    QString wdiNumber; // WDILic
    bool piCertification = false;
    bool wdiCertification = false;
    QString sponsorFirstName;
    QString sponsorMiddleInitial;
    QString sponsorLastName;
    QString sponsorPiNumber;
    QString sponsorWdiNumber;
    bool sponsorPiCertification = false;
    bool sponsorWdiCertification = false;
};

// The inspector the program works as, held in memory while it runs.
struct CurrentInspector
{
    QString code;
    QString dbCode;
    QString sponsorCode;
    InspectorDetails details;

    // First letters of first name, middle initial and last name.
    QString initials() const;
    // "First M Last" as the caption shows it.
    QString captionName() const;
    bool isValid() const { return !code.trimmed().isEmpty(); }
};

/*
    The inspector list, shared by every inspector of the installation, and
    each inspector's database space.

    All sponsors are kept in the one record whose code is 1000 at the code
    field's width; it is never listed as an inspector.  Works on
    TMData::DSet_Inspectors, opening it for the length of a call when it is
    closed.  Engine errors are thrown as CorvaneError.
*/
class Inspectors
{
public:
    explicit Inspectors(TMData *data);

    struct Entry
    {
        QString code;
        QString displayName;
    };
    // In code order, without the sponsor record and nameless records.
    QList<Entry> entries();

    // Fills `inspector` from the record with that code; false when absent.
    bool LoadCurrentInspector(const QString &code, CurrentInspector *inspector);

    // Saves the dialog's values for the inspector with `code`, or for a new
    // inspector when `code` is empty; returns the inspector's code.  With
    // KeepCertifications the stored certification flags stay as they are
    // (a Texas report is open and its form fixes them).
    enum CertificationFlags {
        WriteCertifications,
        KeepCertifications,
    };
    QString saveInspector(const QString &code, const InspectorDetails &details, CertificationFlags flags);

    void deleteInspector(const QString &code);

    QString sponsorRecordCode();

    // The widths of the fields the details dialog edits.
    struct FieldWidths
    {
        int firstName = 20;
        int lastName = 30;
        int piNumber = 30;
        int wdiNumber = 30;
    };
    FieldWidths fieldWidths();

    enum SpaceResult { SpaceReady, NoDatabaseCode, FolderNotCreated, TablesNotCreated };
    // Creates the inspector's database folder when missing and adds every
    // table it lacks from the empty set beside the program; an existing
    // file is never replaced.  Sets the folders' inspector database.
    static SpaceResult PrepareDatabaseSpace(Folders *folders, const QString &dbCode, QString *message);
    // Adds the shared folder's tables (the inspector list) that are missing.
    static SpaceResult PrepareSharedDatabase(const Folders &folders, QString *message);

private:
    TMData *m_data;
};
