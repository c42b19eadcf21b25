#pragma once

#include "PdfCreation.h"
#include "ReportMacros.h"

class AppSettings;
class Folders;
class ReportSession;
class TMData;
class Workspace;
struct InspectorDetails;

/*
    What report production is handed about the open report: the sources of
    its tokens and the facts the PDF dialog names files after.  The main
    window's "Print/Create Report..." and the headless --print-pdf build
    their report from the same values.
*/
namespace ReportProduction {

ReportMacroSources macroSources(Workspace &workspace);
PdfReportFacts pdfFacts(Workspace &workspace);
// The same from the pieces, for a run without the program's workspace.
// Throws CorvaneError when the service tables cannot be read.
ReportMacroSources macroSources(TMData *data, const AppSettings *settings, const ReportSession &session,
                                const InspectorDetails &inspector, const Folders &folders);
PdfReportFacts pdfFacts(TMData *data, const ReportSession &session, const InspectorDetails &inspector);

// The program's version as the PDF producer names it ("3.4.1.0").
QString programVersion();

} // namespace ReportProduction
