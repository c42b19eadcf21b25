/*
 * Moves the four realtor and agent codes between the working record and a Codes value, and builds
 * the contact lines shown beside each chosen company or agent. Fields and the members of Codes are
 * paired by position: buyer company and agent first, then seller company and agent. The summary
 * builders drop any value without a letter or digit, so blank masked entries give no line.
 */
#include "RealtorPage.h"

#include "XbTable.h"

namespace RealtorPage {

namespace {

// The order matches the pointer arrays in load and store: index 0 is the buyer's company and index
// 3 the seller's agent.
const char *const Fields[] = {"BRealtor", "BAgent", "SRealtor", "SAgent"};

// A value as the summary shows it: trimmed, and empty when it holds no
// letter or digit, so an empty masked phone ("(   )   -    ") or postal
// code gives no line.
QString shown(const QString &value)
{
    for (const QChar c : value) {
        if (c.isLetterOrNumber())
            return value.trimmed();
    }
    return QString();
}

} // namespace

Codes load(const XbTable &record)
{
    Codes c;
    QString *codes[] = {&c.buyerRealtor, &c.buyerAgent, &c.sellerRealtor, &c.sellerAgent};
    for (int i = 0; i < 4; ++i)
        *codes[i] = record.text(QLatin1String(Fields[i])).trimmed();
    return c;
}

void store(XbTable &record, const Codes &c)
{
    const QString *codes[] = {&c.buyerRealtor, &c.buyerAgent, &c.sellerRealtor, &c.sellerAgent};
    for (int i = 0; i < 4; ++i) {
        const QString code = codes[i]->trimmed();
        // An empty code is written as a single blank, the record's form for none; load trims it
        // back to empty.
        record.setText(QLatin1String(Fields[i]), code.isEmpty() ? QStringLiteral(" ") : code);
    }
}

QStringList realtorSummary(const TMData::RealtorDetails &r)
{
    QStringList lines;
    const auto add = [&lines](const QString &prefix, const QString &value) {
        if (!shown(value).isEmpty())
            lines.append(prefix + shown(value));
    };
    add(QString(), r.address1);
    add(QString(), r.address2);
    QString city = shown(r.city);
    if (!shown(r.state).isEmpty())
        city += QStringLiteral(", ") + shown(r.state);
    // A ZIP code typed without its +4 part is stored as "12345-    ".
    QString zip = shown(r.zipCode);
    // Example: "12345-    " is shown as "12345-" and then chopped to "12345".
    if (zip.endsWith(QLatin1Char('-')))
        zip.chop(1);
    // The two blanks are added even with no ZIP, and add trims the line again. So "Austin, TX  "
    // becomes "Austin, TX", and a line of blanks alone gives no line.
    city += QStringLiteral("  ") + zip;
    add(QString(), city);
    add(QStringLiteral("Phone:\t"), r.phone);
    add(QStringLiteral("Fax:\t"), r.fax);
    return lines;
}

QStringList agentSummary(const TMData::AgentDetails &a)
{
    QStringList lines;
    const auto add = [&lines](const QString &prefix, const QString &value) {
        if (!shown(value).isEmpty())
            lines.append(prefix + shown(value));
    };
    add(QStringLiteral("Phone:\t"), a.phone);
    add(QStringLiteral("Cellular:\t"), a.cellular);
    add(QStringLiteral("Fax:\t"), a.fax);
    add(QStringLiteral("Pager:\t"), a.pager);
    add(QStringLiteral("Email:\t"), a.email);
    return lines;
}

bool hasContent(const Codes &c, bool notesEmpty)
{
    return !c.buyerRealtor.isEmpty() || !c.buyerAgent.isEmpty() || !c.sellerRealtor.isEmpty()
        || !c.sellerAgent.isEmpty() || !notesEmpty;
}

} // namespace RealtorPage
