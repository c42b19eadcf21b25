/*
 * Runs the command-line PDF export. It stops when another instance is running. It checks the
 * report number and the target folder, resolves the folders and loads the saved settings. It then
 * opens the current inspector's tables, with both working tables pointed into a temporary folder.
 * The report is opened through a ReportSession, built by ReportAssembly from the production macro
 * sources and written by PdfCreation with the saved PDF settings. Each failure writes one message
 * to `errors` and returns 1, and any message raised during the build goes to the same stream while
 * the run lasts.
 */
#include "PrintPdfCommand.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "Inspectors.h"
#include "MessageService.h"
#include "PackAndRepairCommand.h"
#include "PdfCreation.h"
#include "ReportAssembly.h"
#include "ReportPages.h"
#include "ReportProduction.h"
#include "ReportSession.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TMData.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>

namespace PrintPdfCommand {

namespace {

// Writes the reason on its own line and gives the exit code of a failed run, so each early exit is
// a single return.
int fail(QTextStream &errors, const QString &text)
{
    errors << text << Qt::endl;
    return 1;
}

} // namespace

int execute(const QString &reportNumber, const QString &fileName, QTextStream &errors)
{
    // The instance check comes first, so a running program stops the run before any settings or
    // tables are read.
    SingleInstance instance(QStringLiteral("CorvanePI3"));
    if (instance.claim() == SingleInstance::OtherInstanceRaised)
        return fail(errors,
                    QStringLiteral("CorvanePI3 is running; close it before creating a PDF file from "
                                   "the command line."));
    const QString number = reportNumber.trimmed();
    if (number.isEmpty())
        return fail(errors, QStringLiteral("No report number was given."));
    const QFileInfo target(fileName);
    // Only the folder must exist; the PDF file itself need not exist yet, and a blank name is
    // refused with the same message.
    if (fileName.trimmed().isEmpty() || !target.absoluteDir().exists())
        return fail(errors,
                    QStringLiteral("The folder of the PDF file does not exist: ") + target.absolutePath());

    SettingsStore store;
    SecretStore secrets;
    // An app-data override kept in the stored settings decides where the folder sources point
    // before the folders are resolved.
    const Folders::Sources sources = Folders::systemSources(AppSettings::appDataOverride(store));
    Folders folders;
    QString error;
    if (!PackAndRepairCommand::resolveFolders(sources, &folders, &error))
        return fail(errors, error);
    AppSettings::Environment environment;
    environment.documentsDir = folders.documentsDir();
    AppSettings settings(&store, &secrets, environment);
    settings.readAll();

    // Messages of the build (a template missing, a file a token names) are
    // told on standard error; a question gets its closing answer.
    MessageService::setPresenter(
        [&errors](QObject *, MessageService::Kind, const QString &text, MessageService::Buttons buttons) {
            errors << text << Qt::endl;
            // The presenter answers at once with the buttons' closing answer, so a question never
            // waits for input on the command line.
            return MessageService::closeAnswer(buttons);
        });
    // The presenter captures the local stream by reference, so it is removed on every way out of
    // the function, including the returns inside the try block.
    const auto restore = qScopeGuard([] { MessageService::setPresenter({}); });

    // The folder and its contents are removed when execute returns; both working tables are
    // pointed into it below.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(errors, QStringLiteral("No temporary folder could be made: ") + work.errorString());
    try {
        TMData data;
        data.setFolders(folders);
        data.PointTablesAtInspector();
        data.DSet_PropDBWork.setFolder(work.path());
        data.DSet_WDIWork.setFolder(work.path());
        CurrentInspector inspector;
        Inspectors inspectors(&data);
        // A stored inspector missing from the list ends the run before OpenAllTables, so no table
        // is left open.
        if (!inspectors.LoadCurrentInspector(settings.storedCurrentInspector(), &inspector))
            return fail(errors, QStringLiteral("The current inspector is not in the inspector list."));
        data.OpenAllTables(TMData::SharedOpen);
        // Declared after the tables are opened, so CloseAllTables runs on every later return and
        // also when a CorvaneError leaves the try block.
        const auto close = qScopeGuard([&data] { data.CloseAllTables(); });

        ReportSession session(&data, &settings, nullptr);
        session.setCurrentReportNumber(number);
        // OpenReport returns nothing; whether the number was found is read back from isReportOpen.
        session.OpenReport();
        if (!session.isReportOpen())
            return fail(errors,
                        QStringLiteral("Report ") + number
                            + QStringLiteral(" was not found in the database of the current inspector."));
        ReportAssembly assembly(
            ReportProduction::macroSources(&data, &settings, session, inspector.details, folders), folders);
        // A failed build, a missing page set and zero pages all end with the same message; the
        // build uses the assembly's initial choices.
        if (!assembly.build(assembly.initialChoices()) || !assembly.pages() || assembly.totalPages() == 0)
            return fail(errors,
                        QStringLiteral("Report ") + number + QStringLiteral(" has no pages to print."));

        PdfCreationSettings pdf = settings.pdfCreation();
        const PdfOptions options = PdfCreation::optionsFromSettings(pdf);
        QString errorText;
        // Pages 1 to totalPages go into one file; outlines follow the saved createOutlines
        // setting.
        const PdfCreation::WriteResult result = PdfCreation::writeReport(
            *assembly.pages(), 1, assembly.totalPages(), options,
            pdf.createOutlines ? PdfCreation::WithOutlines : PdfCreation::WithoutOutlines,
            target.absoluteFilePath(), &errorText);
        // The writer's own text is added on a second line only when it gave one.
        if (result != PdfCreation::Written)
            return fail(errors,
                        QStringLiteral("The PDF file could not be written: ") + target.absoluteFilePath()
                            + (errorText.isEmpty() ? QString() : QStringLiteral("\n") + errorText));
    } catch (const CorvaneError &e) {
        // The close guard has already run during unwinding, so the tables are closed before the
        // message is written.
        return fail(errors, e.fullMessage());
    }
    return 0;
}

} // namespace PrintPdfCommand
