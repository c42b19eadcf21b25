#include "GeneralInfo.h"

#include "CorvaneError.h"
#include "ReportCatalogue.h"
#include "XbTable.h"

namespace GeneralInfo {

const QString PhoneMask = QStringLiteral("!\\(999\\)999-9999;1;_");
const QString ZipMask = QStringLiteral("99999\\-9999;1;_");
const QString CanadianPostalMask = QStringLiteral("l9l 9l9;1;_");
const QString EmptyPhone = QStringLiteral("(   )   -    ");

namespace {

// Reads a text field with trailing blanks dropped and then trims both ends, so the blank that
// storedText() appends is removed on reading.
QString field(const XbTable &record, const char *name)
{
    return record.text(QLatin1String(name), XbTable::TrimTrailingBlanks).trimmed();
}

void setField(XbTable &record, const char *name, const QString &value)
{
    record.setText(QLatin1String(name), value);
}

// The field's defined width in the table, used for the input limits below.
int sizeOf(const XbTable &record, const char *name)
{
    return record.definedSize(record.field(QLatin1String(name)));
}

QString withPeriod(const QString &initial)
{
    return initial.isEmpty() ? initial : initial + u'.';
}

// Joins first name, initial and last name with single blanks, trimming after each join so empty
// parts leave no stray blanks: ("", "", "Smith") gives "Smith" and ("John", "Q.", "") gives "John
// Q.".
QString joinName(const QString &first, const QString &initial, const QString &last)
{
    return QString(QString(first + u' ' + initial).trimmed() + u' ' + last).trimmed();
}

// The two names of the client, the shared last name given once.
std::pair<QString, QString> twoNames(const ClientNames &n)
{
    const QString first1 = n.firstName1.trimmed();
    const QString first2 = n.firstName2.trimmed();
    const QString mi1 = withPeriod(n.middleInitial1.trimmed());
    const QString mi2 = withPeriod(n.middleInitial2.trimmed());
    QString last1 = n.lastName1.trimmed();
    QString last2 = n.lastName2.trimmed();
    // A second client with a first name or initial but no last name takes the first client's last
    // name.
    if (last2.isEmpty() && !(first2.isEmpty() && mi2.isEmpty()))
        last2 = last1;
    // When both last names match, only the second name keeps it: John/Q/Smith and Jane/""/"" give
    // "John Q." and "Jane Smith". When both last names are empty, clearing changes nothing.
    if (last1 == last2)
        last1.clear();
    return {joinName(first1, mi1, last1), joinName(first2, mi2, last2)};
}

// The separator appears only when both names are non-empty; an empty name returns the other one
// alone.
QString joined(const std::pair<QString, QString> &names, const QString &separator)
{
    if (names.first.isEmpty())
        return names.second;
    if (names.second.isEmpty())
        return names.first;
    return names.first + separator + names.second;
}

} // namespace

StreetAddress SplitStreetAddress(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    // Only text that starts with a digit and has a blank after its first character can split: "12B
    // Oak Rd" gives "12B" and "Oak Rd".
    if (blank > 0 && t.at(0).isDigit()) {
        const QString number = t.left(blank);
        // A first word containing "st", "nd", "rd" or "th" is taken as an ordinal street name such
        // as "21st", so the whole text stays in the street.
        const bool ordinal = number.contains(QLatin1String("st")) || number.contains(QLatin1String("nd"))
            || number.contains(QLatin1String("rd")) || number.contains(QLatin1String("th"));
        if (!ordinal)
            return {number, t.mid(blank + 1).trimmed()};
    }
    // When there is no split, the number is empty and the trimmed text is the street.
    return {QString(), t};
}

QString JoinStreetAddress(const QString &number, const QString &street)
{
    // Trimming after the join drops the separating blank when either part is empty, so an address
    // with no number reads as the street alone.
    return QString(number.trimmed() + u' ' + street.trimmed()).trimmed();
}

// Reads the seven name fields through field(), so each comes back trimmed; a failed read is not
// caught here and reaches the caller.
ClientNames clientNamesOf(const XbTable &record)
{
    ClientNames n;
    n.company = field(record, "CCompany");
    n.firstName1 = field(record, "CFName");
    n.middleInitial1 = field(record, "CMI");
    n.lastName1 = field(record, "CLName");
    n.firstName2 = field(record, "CFName2");
    n.middleInitial2 = field(record, "CMI2");
    n.lastName2 = field(record, "CLName2");
    return n;
}

QString ClientNamesText(const ClientNames &names, const QString &separator)
{
    const QString company = names.company.trimmed();
    // A non-blank company replaces the personal names entirely.
    if (!company.isEmpty())
        return company;
    return joined(twoNames(names), separator);
}

QString ClientNamesText(const XbTable &record, const QString &separator)
{
    // Any CorvaneError raised while reading the fields gives an empty text instead of propagating.
    try {
        return ClientNamesText(clientNamesOf(record), separator);
    } catch (const CorvaneError &) {
        return QString();
    }
}

QString PrimaryClientName(const XbTable &record)
{
    try {
        // The first client alone, with a period added to a non-empty initial; a read error gives
        // an empty text.
        return joinName(field(record, "CFName"), withPeriod(field(record, "CMI")), field(record, "CLName"));
    } catch (const CorvaneError &) {
        return QString();
    }
}

QString SecondClientOrCompany(const XbTable &record)
{
    try {
        const QString company = field(record, "CCompany");
        if (!company.isEmpty())
            return company;
        const QString first = field(record, "CFName2");
        const QString initial = field(record, "CMI2");
        QString last = field(record, "CLName2");
        // A second client with no last name of their own borrows CLName. Unlike twoNames(),
        // nothing is dropped from the name, and a company, when present, wins over the second
        // client.
        if (last.isEmpty() && !(first.isEmpty() && initial.isEmpty()))
            last = field(record, "CLName");
        return joinName(first, withPeriod(initial), last);
    } catch (const CorvaneError &) {
        return QString();
    }
}

// Doubles only the first ampersand: "Smith & Jones" becomes "Smith && Jones". Text with no "&",
// with "&" as its last character, or whose first "&" is already doubled comes back unchanged.
QString showFirstAmpersand(const QString &text)
{
    const qsizetype at = text.indexOf(u'&');
    if (at < 0 || at == text.size() - 1 || text.at(at + 1) == u'&')
        return text;
    QString shown = text;
    shown.insert(at + 1, u'&');
    return shown;
}

QString visibleText(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    // Walks the caption once. "&&" emits one "&" and skips past the pair, and any other "&" is
    // skipped while its following character is kept: "A && B" reads "A & B" and "&File" reads
    // "File".
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&')
                shown += caption.at(++i);
            continue;
        }
        shown += caption.at(i);
    }
    return shown;
}

HeaderText clientHeader(const ClientNames &names)
{
    const QString company = names.company.trimmed();
    if (!company.isEmpty())
        return {showFirstAmpersand(company), company};
    const auto two = twoNames(names);
    // The caption joins the names with " && ", which showFirstAmpersand() leaves as it is unless a
    // name itself holds an earlier "&". The hint uses a plain " & ".
    return {showFirstAmpersand(joined(two, QStringLiteral(" && "))), joined(two, QStringLiteral(" & "))};
}

HeaderText clientHeader(const QString &namesText)
{
    QString hint = namesText;
    // The hint undoes the first "&&" by removing one of its two characters: "John && Jane Smith"
    // gives "John & Jane Smith".
    const qsizetype doubled = hint.indexOf(QLatin1String("&&"));
    if (doubled >= 0)
        hint.remove(doubled, 1);
    return {showFirstAmpersand(namesText), hint};
}

QString propertyHeaderText(const QString &houseNumber, const QString &street, const QString &city,
                           const QString &state)
{
    QString text = QString(houseNumber.trimmed() + u' ' + street.trimmed()).trimmed();
    if (!city.trimmed().isEmpty())
        text += QLatin1String(", ") + city.trimmed();
    if (!state.trimmed().isEmpty())
        text += QLatin1String(", ") + state.trimmed();
    // When number and street are both empty, the text starts with ", ". Those two characters are
    // removed, so ("", "", "Troy", "NY") gives "Troy, NY".
    if (text.startsWith(u','))
        text.remove(0, 2);
    return text;
}

QString propertyPanelText(const QString &address1, const QString &city, const QString &state)
{
    return propertyHeaderText(QString(), address1, city, state);
}

QString storedText(const QString &value)
{
    // The stored form of a plain value has one trailing blank, so an empty value is stored as a
    // single blank.
    return value + u' ';
}

QString postalCodeMask(const QString &state)
{
    // A Canadian province gets CanadianPostalMask; any other state, empty included, gets ZipMask.
    return ReportCatalogue::isCanadianProvince(state) ? CanadianPostalMask : ZipMask;
}

ClientPage loadClientPage(const XbTable &record)
{
    ClientPage p;
    p.lastName1 = field(record, "CLName");
    p.firstName1 = field(record, "CFName");
    // Middle initials are shown upper-cased whatever case the record holds.
    p.middleInitial1 = field(record, "CMI").toUpper();
    p.lastName2 = field(record, "CLName2");
    p.firstName2 = field(record, "CFName2");
    p.middleInitial2 = field(record, "CMI2").toUpper();
    p.company = field(record, "CCompany");
    p.address1 = JoinStreetAddress(field(record, "CAdr1No"), field(record, "CAdr1Name"));
    p.address2 = field(record, "CAdr2");
    p.city = field(record, "CCity");
    p.state = field(record, "CState");
    // A state missing from the catalogue's code list is cleared, so the page starts with no state
    // rather than an unknown one.
    if (!ReportCatalogue::stateCodes().contains(p.state))
        p.state.clear();
    // Masked values keep their blanks: an empty phone is "(   )   -    ".
    p.zip = record.text(QStringLiteral("CZip"), XbTable::TrimTrailingBlanks);
    p.phoneDay = record.text(QStringLiteral("CPhone"), XbTable::TrimTrailingBlanks);
    p.phoneEvening = record.text(QStringLiteral("CPhoneE"), XbTable::TrimTrailingBlanks);
    p.phoneCellular = record.text(QStringLiteral("CPhoneC"), XbTable::TrimTrailingBlanks);
    p.phonePager = record.text(QStringLiteral("CPhoneP"), XbTable::TrimTrailingBlanks);
    p.phoneFax = record.text(QStringLiteral("CPhoneF"), XbTable::TrimTrailingBlanks);
    p.email = field(record, "CEmail");
    return p;
}

void storeClientPage(XbTable &record, const ClientPage &p)
{
    const StreetAddress address = SplitStreetAddress(p.address1);
    setField(record, "CLName", storedText(p.lastName1));
    setField(record, "CFName", storedText(p.firstName1));
    setField(record, "CMI", storedText(p.middleInitial1.toUpper()));
    setField(record, "CLName2", storedText(p.lastName2));
    setField(record, "CFName2", storedText(p.firstName2));
    setField(record, "CMI2", storedText(p.middleInitial2.toUpper()));
    setField(record, "CCompany", storedText(p.company));
    setField(record, "CAdr1No", storedText(address.number));
    setField(record, "CAdr1Name", storedText(address.street));
    setField(record, "CAdr2", storedText(p.address2));
    setField(record, "CCity", storedText(p.city));
    setField(record, "CState", storedText(p.state));
    // Masked values are written exactly as the page holds them, with no blank appended.
    setField(record, "CZip", p.zip);
    setField(record, "CPhone", p.phoneDay);
    setField(record, "CPhoneE", p.phoneEvening);
    setField(record, "CPhoneC", p.phoneCellular);
    setField(record, "CPhoneP", p.phonePager);
    setField(record, "CPhoneF", p.phoneFax);
    setField(record, "CEmail", storedText(p.email));
}

PropertyPage loadPropertyPage(const XbTable &record)
{
    PropertyPage p;
    p.address1 = JoinStreetAddress(field(record, "PAdr1No"), field(record, "PAdr1Name"));
    p.address2 = field(record, "PAdr2");
    p.city = field(record, "PCity");
    p.state = field(record, "PState");
    if (!ReportCatalogue::stateCodes().contains(p.state))
        p.state.clear();
    p.zip = record.text(QStringLiteral("PZip"), XbTable::TrimTrailingBlanks);
    return p;
}

void storePropertyPage(XbTable &record, const PropertyPage &p)
{
    const StreetAddress address = SplitStreetAddress(p.address1);
    setField(record, "PAdr1No", storedText(address.number));
    setField(record, "PAdr1Name", storedText(address.street));
    setField(record, "PAdr2", storedText(p.address2));
    setField(record, "PCity", storedText(p.city));
    setField(record, "PState", storedText(p.state));
    setField(record, "PZip", p.zip);
}

ClientLimits clientLimits(const XbTable &record)
{
    ClientLimits l;
    l.name = sizeOf(record, "CLName");
    l.middleInitial = sizeOf(record, "CMI");
    l.company = sizeOf(record, "CCompany");
    l.address1 = sizeOf(record, "CAdr1No") + sizeOf(record, "CAdr1Name");
    l.address2 = sizeOf(record, "CAdr2");
    l.city = sizeOf(record, "CCity");
    l.email = sizeOf(record, "CEmail");
    return l;
}

PropertyLimits propertyLimits(const XbTable &record)
{
    PropertyLimits l;
    l.address1 = sizeOf(record, "PAdr1No") + sizeOf(record, "PAdr1Name");
    l.address2 = sizeOf(record, "PAdr2");
    l.city = sizeOf(record, "PCity");
    return l;
}

// A phone box holds a number once it holds more than the mask's literals
// and blanks.
static bool phoneGiven(const QString &phone)
{
    for (QChar c : phone) {
        if (c != u'(' && c != u')' && c != u'-' && c != u' ')
            return true;
    }
    return false;
}

// A page counts as filled in any of these cases: a plain value is non-blank, the zip has more than
// one character after trimming, a phone holds a character other than "(", ")", "-" and blank, or
// the notes are not empty. The state is not checked.
bool hasContent(const ClientPage &p, bool notesEmpty)
{
    for (const QString *text : {&p.lastName1, &p.firstName1, &p.middleInitial1, &p.lastName2, &p.firstName2,
                                &p.middleInitial2, &p.company, &p.address1, &p.address2, &p.city, &p.email}) {
        if (!text->trimmed().isEmpty())
            return true;
    }
    // A zip of a single character after trimming does not count as content.
    if (p.zip.trimmed().size() > 1)
        return true;
    for (const QString *phone :
         {&p.phoneDay, &p.phoneEvening, &p.phoneCellular, &p.phonePager, &p.phoneFax}) {
        if (phoneGiven(*phone))
            return true;
    }
    return !notesEmpty;
}

bool hasContent(const PropertyPage &p, bool notesEmpty)
{
    // The same test for the property page, which has no phones; its state is not checked either.
    return !p.address1.trimmed().isEmpty() || !p.address2.trimmed().isEmpty() || !p.city.trimmed().isEmpty()
        || p.zip.trimmed().size() > 1 || !notesEmpty;
}

bool sameAddress(const ClientPage &client, const PropertyPage &property)
{
    // Compares the values exactly as held, with no trimming or case folding; names, phones and
    // email take no part.
    return client.address1 == property.address1 && client.address2 == property.address2
        && client.city == property.city && client.state == property.state && client.zip == property.zip;
}

} // namespace GeneralInfo
