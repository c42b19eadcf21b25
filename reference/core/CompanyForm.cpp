/*
 * Free functions holding the Company Information dialog's rules. stateEntry keeps a stored state
 * only when its trimmed text is one of ReportCatalogue's state codes, postalCodeMask passes
 * straight to GeneralInfo, and storedForm returns a copy with its text fields trimmed.
 */
#include "CompanyForm.h"

#include "GeneralInfo.h"
#include "ReportCatalogue.h"

namespace CompanyForm {

QString stateEntry(const QString &stored)
{
    const QString state = stored.trimmed();
    return ReportCatalogue::stateCodes().contains(state) ? state : QString();
}

QString postalCodeMask(const QString &state)
{
    return GeneralInfo::postalCodeMask(state);
}

CompanyInformation storedForm(const CompanyInformation &typed)
{
    CompanyInformation c = typed;
    c.name = typed.name.trimmed();
    c.address1 = typed.address1.trimmed();
    c.address2 = typed.address2.trimmed();
    c.city = typed.city.trimmed();
    c.state = stateEntry(typed.state);
    c.email = typed.email.trimmed();
    return c;
}

} // namespace CompanyForm
