#pragma once

#include "TMData.h"

#include <QString>
#include <QStringList>

class XbTable;

/*
    The "Real Estate Company/Agent Details" page as the working record keeps
    it: four codes (buyer's and seller's company and agent), a single blank
    for none, and the summary lines shown beside each choice.  Reading and
    storing throw CorvaneError for a missing field; storing needs the record
    in Edit or Insert state.
*/
namespace RealtorPage {

struct Codes
{
    QString buyerRealtor, buyerAgent, sellerRealtor, sellerAgent; // trimmed, empty for none
};

Codes load(const XbTable &record);
void store(XbTable &record, const Codes &codes);

// The contact lines of a company: address lines, the city line ("City,
// ST  zip", or "City  zip" without a state), phone and fax; empty values
// give no line (a masked value without a letter or digit counts as empty).
QStringList realtorSummary(const TMData::RealtorDetails &realtor);
// Phone, cellular, fax, pager and email, each when not empty.
QStringList agentSummary(const TMData::AgentDetails &agent);

bool hasContent(const Codes &codes, bool notesEmpty);

} // namespace RealtorPage
