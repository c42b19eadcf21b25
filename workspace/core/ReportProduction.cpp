/*
 * Gathers what report building needs about the open report: the macro sources (data, settings,
 * opened layout, report number, inspector, charged services, payment types, data root) and the
 * facts used when the PDF dialog names files. Each Workspace overload takes the pieces from the
 * workspace and calls the overload that takes them one by one, so both paths fill the same values.
 */
#include "ReportProduction.h"

#include "AppSettings.h"
#include "InspectionServices.h"
#include "ReportSession.h"
#include "TMData.h"
#include "Workspace.h"

namespace ReportProduction {

ReportMacroSources macroSources(TMData *data, const AppSettings *settings, const ReportSession &session,
                                const InspectorDetails &inspector, const Folders &folders)
{
    ReportMacroSources sources;
    sources.data = data;
    sources.settings = settings;
    sources.layout = session.openedLayout();
    sources.reportNumber = session.currentReportNumber();
    sources.inspector = inspector;
    // The same inspector details fill the WDI inspector.
    sources.wdiInspector = inspector;
    // Each charged service of the current report is copied as description, cost and taxable flag;
    // a CorvaneError from chargedServices passes to the caller.
    for (const InspectionServices::Service &service :
         InspectionServices::chargedServices(*data, sources.reportNumber))
        sources.services.append({service.description, service.cost, service.taxable});
    sources.paymentTypes = InspectionServices::paymentTypes();
    sources.dataRoot = folders.dataRoot();
    return sources;
}

ReportMacroSources macroSources(Workspace &workspace)
{
    // Dereferences session(), so the workspace must have one.
    return macroSources(workspace.data(), workspace.settings(), *workspace.session(),
                        workspace.currentInspector().details, workspace.folders());
}

PdfReportFacts pdfFacts(TMData *data, const ReportSession &session, const InspectorDetails &inspector)
{
    XbTable &record = data->DSet_PropDBWork;
    PdfReportFacts facts;
    facts.reportNumber = session.currentReportNumber().trimmed();
    // Address and client names come from the first record of the working report table; when it is
    // closed or empty they stay empty.
    if (record.isOpen()) {
        record.first();
        if (!record.isEof()) {
            const auto text = [&record](const char *field) {
                return record.text(QLatin1String(field)).trimmed();
            };
            facts.streetNumber = text("PAdr1No");
            facts.streetName = text("PAdr1Name");
            facts.firstClientLastName = text("CLName");
            facts.secondClientLastName = text("CLName2");
        }
    }
    // The property address is the header text the session built, not the stored address fields.
    facts.propertyAddress = session.header().propertyText;
    facts.inspectorFirstName = inspector.firstName;
    facts.inspectorMI = inspector.middleInitial;
    facts.inspectorLastName = inspector.lastName;
    facts.programVersion = programVersion();
    return facts;
}

PdfReportFacts pdfFacts(Workspace &workspace)
{
    return pdfFacts(workspace.data(), *workspace.session(), workspace.currentInspector().details);
}

QString programVersion()
{
    // CPI_PROGRAM_VERSION must be defined as a string literal when building.
    return QStringLiteral(CPI_PROGRAM_VERSION);
}

} // namespace ReportProduction
