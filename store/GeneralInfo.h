#pragma once

#include <QString>

class XbTable;

/*
    Who the client is and where the property is: the values of the Client
    Details and Property Location pages as the report record keeps them,
    and the name and address texts built from them for the header above
    the pages and for the report macros.

    Stored text form: every plain text value is written followed by one
    blank, so an empty box stores a single blank; masked values (phones,
    postal codes) are written as the mask shows them, literal characters
    and blanks included.

    Captions follow the menu convention: "&&" shows one ampersand.  The
    header texts below are in that form; visibleText() gives what a reader
    sees.
*/
namespace GeneralInfo {

struct StreetAddress
{
    QString number;
    QString street;
};
// "1234 Elm St" splits into 1234 and Elm St; "21st Avenue South", "Rural
// Route 5" and other texts that do not start with a plain house number
// stay whole in the street.
StreetAddress SplitStreetAddress(const QString &text);
QString JoinStreetAddress(const QString &number, const QString &street);

struct ClientNames
{
    QString company;
    QString firstName1, middleInitial1, lastName1;
    QString firstName2, middleInitial2, lastName2;
};
// The report record's names; throws CorvaneError when a field is missing.
ClientNames clientNamesOf(const XbTable &record);

// The client as one text: the company when there is one, else the one or
// two names joined by `separator`, a shared last name written once after
// the second name ("John Q. & Jane Smith").
QString ClientNamesText(const ClientNames &names, const QString &separator);
// The same from a record; empty when the record cannot be read.
QString ClientNamesText(const XbTable &record, const QString &separator);
QString PrimaryClientName(const XbTable &record);
QString SecondClientOrCompany(const XbTable &record);

struct HeaderText
{
    QString text; // in caption form
    QString hint;
};
// The client header of the page: names joined by " && ", the hint by " & ".
HeaderText clientHeader(const ClientNames &names);
// The header of a report being opened: its names as ClientNamesText gives
// them with " && ", shown with their first ampersand made visible.
HeaderText clientHeader(const QString &namesText);
// A lone first "&" (not last, not followed by another) doubled, so the
// caption shows it.
QString showFirstAmpersand(const QString &text);
// What a caption shows: "&&" as "&", a lone "&" dropped.
QString visibleText(const QString &caption);

// The property of a report being opened: number and street, city, state.
QString propertyHeaderText(const QString &houseNumber, const QString &street, const QString &city,
                           const QString &state);
// The property while its page is edited: address line 1, city, state.
QString propertyPanelText(const QString &address1, const QString &city, const QString &state);

QString storedText(const QString &value);

// Masks in the edit-mask notation (EditMask).
extern const QString PhoneMask;
extern const QString ZipMask;
extern const QString CanadianPostalMask;
// What an empty phone box stores.
extern const QString EmptyPhone;
QString postalCodeMask(const QString &state);

// The values of the two pages as the working record holds them (notes
// aside: the editors load and store their rich text themselves).
struct ClientPage
{
    QString lastName1, firstName1, middleInitial1;
    QString lastName2, firstName2, middleInitial2;
    QString company, address1, address2, city, state, zip;
    QString phoneDay, phoneEvening, phoneCellular, phonePager, phoneFax;
    QString email;
};
struct PropertyPage
{
    QString address1, address2, city, state, zip;
};
// Input limits from the field sizes; address line 1 gets the house number
// and the street together.
struct ClientLimits
{
    int name = 0, middleInitial = 1, company = 0, address1 = 0, address2 = 0, city = 0, email = 0;
};
struct PropertyLimits
{
    int address1 = 0, address2 = 0, city = 0;
};

// Reading gives trimmed values (masked values as stored); storing writes
// the stored form into a record in Edit or Insert state.  Both throw
// CorvaneError for a missing field.
ClientPage loadClientPage(const XbTable &record);
void storeClientPage(XbTable &record, const ClientPage &page);
PropertyPage loadPropertyPage(const XbTable &record);
void storePropertyPage(XbTable &record, const PropertyPage &page);
ClientLimits clientLimits(const XbTable &record);
PropertyLimits propertyLimits(const XbTable &record);

bool hasContent(const ClientPage &page, bool notesEmpty);
bool hasContent(const PropertyPage &page, bool notesEmpty);
// Whether the property is at the client's address.
bool sameAddress(const ClientPage &client, const PropertyPage &property);

} // namespace GeneralInfo
