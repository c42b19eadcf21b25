#pragma once

#include "AppSettings.h"

/*
    The rules of the Company Information dialog, without its window: which
    state entry a stored state selects, which postal code mask a state
    takes, and how the typed values are stored (texts trimmed; the postal
    code, phone and fax as their masked edits show them, untrimmed).
*/
namespace CompanyForm {

// The entry of the state list equal to the trimmed stored state; empty
// when the list has none.
QString stateEntry(const QString &stored);
// The postal code mask of a state: the Canadian one for a province.
QString postalCodeMask(const QString &state);
// The values as OK stores them.
CompanyInformation storedForm(const CompanyInformation &typed);

inline const QString HelpTopic = QStringLiteral("CompanyInformation");

} // namespace CompanyForm
