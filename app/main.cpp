/*
 * The program's entry point runs in one of two ways, decided from the raw arguments. A command run
 * makes only a GUI application, parses its options, hands the work to one command class and
 * returns that class's exit code. A windowed run first makes sure no other copy is running and
 * checks the colour depth. It then shows the splash, builds the main window and its data module,
 * and lets the splash close once loading has finished. The application quits when the main window
 * reports that it has closed, not when its last window closes.
 */
#include "ArchiveCommand.h"
#include "DataExportCommand.h"
#include "MessageBoxes.h"
#include "MessageService.h"
#include "PackAndRepairCommand.h"
#include "PrintPdfCommand.h"
#include "SingleInstance.h"
#include "TFPropInspMain.h"
#include "TFSplash.h"
#include "TMData.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QScreen>
#include <QTextStream>

#include <memory>

namespace {

// Shown when the primary screen reports a depth of 4 bits or less, which is 16 colours or fewer.
const QString ColorDepthMessage = QStringLiteral(
    "CorvanePI3 requires the screen color depth to be greater than 16 colors.  Please select Display in the "
    "Windows Control Panel, and choose a Colors setting of 256 colors or greater.  This may require you to "
    "restart your PC after making this change.");

// Both start-up paths call this, so settings and standard paths resolve the same way with or
// without windows.
void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane Computer Solutions, Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("CorvanePI3"));
}

// Options that make this run a command without windows (and without a
// display); help is among them.
bool isCommandRun(int argc, char *argv[])
{
    // This reads argv directly because the choice between QGuiApplication and QApplication must be
    // made before any application object, and so any parser, exists. The prefix test also catches
    // the form "--export-data=FILE.txt".
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--pack-and-repair" || arg == "--keep-damaged" || arg == "--print-pdf" || arg == "--backup"
            || arg == "--restore" || arg.startsWith("--export-data") || arg == "--help" || arg == "-h"
            || arg == "-?" || arg == "--help-all")
            return true;
    }
    return false;
}

int runCommand(const QGuiApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CorvanePI3 home inspection report writer."));
    parser.addHelpOption();
    const QCommandLineOption packRepair(
        QStringLiteral("pack-and-repair"),
        QStringLiteral("Pack and repair the current inspector's database without windows, clearing damaged "
                       "memo fields; the log goes to standard output, a failure to standard error.  Exits 0 "
                       "when it completed, 1 otherwise.  Refused while CorvanePI3 is open."));
    const QCommandLineOption keepDamaged(
        QStringLiteral("keep-damaged"),
        QStringLiteral("With --pack-and-repair: keep damaged memo fields as they are (a table that holds "
                       "one is then not packed, only reindexed)."));
    const QCommandLineOption printPdf(
        QStringLiteral("print-pdf"),
        QStringLiteral("Create the PDF file of report REPORTNO of the current inspector's database as "
                       "OUT.pdf, with the saved settings, without windows: --print-pdf REPORTNO OUT.pdf.  "
                       "Exits 0 when the file was written, 1 with the reason on standard error.  Refused "
                       "while CorvanePI3 is open."),
        QStringLiteral("REPORTNO"));
    const QCommandLineOption backup(
        QStringLiteral("backup"),
        QStringLiteral(
            "Back up every group of the current inspector's database (reports, prepared comments, "
            "custom dictionary, inspectors) into ARCHIVE.zip without windows.  Exits 0 when the "
            "archive was written, 1 with the reason on standard error.  Refused while CorvanePI3 is "
            "open."),
        QStringLiteral("ARCHIVE.zip"));
    const QCommandLineOption restore(
        QStringLiteral("restore"),
        QStringLiteral(
            "Restore every group ARCHIVE.zip holds into the current inspector's database without "
            "windows, after a recovery copy of the same groups that is put back if replacing the "
            "files fails.  Exits 0 when the restore completed, 1 with the reason on standard error.  "
            "Refused while CorvanePI3 is open."),
        QStringLiteral("ARCHIVE.zip"));
    parser.addOption(backup);
    parser.addOption(restore);
    const QCommandLineOption exportData(
        QStringLiteral("export-data"),
        QStringLiteral("Export the data items last chosen in Export Database Data for every report of the "
                       "current inspector's database to the tab-delimited text file FILE.txt, without "
                       "windows.  The file is replaced only when the whole export was written.  Exits 0 "
                       "when it was, 1 with the reason on standard error.  Refused while CorvanePI3 is "
                       "open."),
        QStringLiteral("FILE.txt"));
    parser.addOption(packRepair);
    parser.addOption(exportData);
    parser.addOption(keepDamaged);
    parser.addOption(printPdf);
    parser.addPositionalArgument(QStringLiteral("OUT.pdf"),
                                 QStringLiteral("With --print-pdf: the PDF file."));
    // process() handles the help options and unknown options itself, printing the text and ending
    // the process. Only valid combinations of known options get past this call.
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Exactly one of backup or restore may be given, with no other command and no positional
    // argument. For example, giving both --backup a.zip and --restore b.zip makes the two isSet
    // values equal, so the usage text is printed.
    if (parser.isSet(backup) || parser.isSet(restore)) {
        if (parser.isSet(backup) == parser.isSet(restore) || parser.isSet(packRepair)
            || parser.isSet(printPdf) || !parser.positionalArguments().isEmpty()) {
            err << QStringLiteral(
                "Usage: CorvanePI3 --backup ARCHIVE.zip, or CorvanePI3 --restore ARCHIVE.zip")
                << Qt::endl;
            return 1;
        }
        return parser.isSet(backup) ? ArchiveCommand::backup(parser.value(backup), err)
                                    : ArchiveCommand::restore(parser.value(restore), err);
    }
    if (parser.isSet(printPdf)) {
        // REPORTNO is the option's value and OUT.pdf the only positional argument. For
        // "--print-pdf 42 out.pdf", the value is "42" and the positional arguments are
        // ["out.pdf"].
        if (parser.isSet(packRepair) || parser.positionalArguments().size() != 1) {
            err << QStringLiteral("Usage: CorvanePI3 --print-pdf REPORTNO OUT.pdf") << Qt::endl;
            return 1;
        }
        return PrintPdfCommand::execute(parser.value(printPdf), parser.positionalArguments().constFirst(),
                                        err);
    }
    if (parser.isSet(exportData)) {
        if (parser.isSet(packRepair) || !parser.positionalArguments().isEmpty()) {
            err << QStringLiteral("Usage: CorvanePI3 --export-data FILE.txt") << Qt::endl;
            return 1;
        }
        return DataExportCommand::execute(parser.value(exportData), err);
    }
    // Help has already exited and the other commands have returned above, so getting here without
    // --pack-and-repair means --keep-damaged was given on its own.
    if (!parser.isSet(packRepair)) {
        err << QStringLiteral("--keep-damaged goes with --pack-and-repair.") << Qt::endl;
        return 1;
    }
    // Only pack-and-repair receives standard output, for its log. The other commands write only
    // their errors.
    return PackAndRepairCommand::execute(parser.isSet(keepDamaged)
                                             ? PackAndRepairCommand::KeepDamagedFields
                                             : PackAndRepairCommand::RepairDamagedFields,
                                         out, err);
}

} // namespace

int main(int argc, char *argv[])
{
    if (isCommandRun(argc, argv)) {
        // The report is laid out with fonts, which needs a GUI application;
        // without a display it runs on the offscreen platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A QGuiApplication rather than a QApplication, since a command run creates no widgets.
        const QGuiApplication app(argc, argv);
        setApplicationNames();
        return runCommand(app);
    }
    QApplication app(argc, argv);
    setApplicationNames();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/corvanepi3.png")));
    MessageBoxes::install();

    // One copy per user: a second start brings the first forward and ends.
    SingleInstance instance(QStringLiteral("CorvanePI3"));
    // This is claimed before any window exists, so a second start ends without ever showing a
    // splash.
    if (instance.claim() == SingleInstance::OtherInstanceRaised)
        return 0;

    const QScreen *screen = QGuiApplication::primaryScreen();
    // A null primary screen skips the check instead of failing.
    if (screen && screen->depth() <= 4) {
        // There is no parent, because no window exists yet.
        MessageService::error(nullptr, ColorDepthMessage);
        return 1;
    }

    // The splash deletes itself when it closes, which it may do inside
    // mainWindow.show(): the start-up dialogs run there, in a nested event
    // loop, and the splash steps aside for them.  Hence a guarded pointer.
    const QPointer<TFSplash> splash = new TFSplash;
    splash->show();
    // The event loop does not run until app.exec(), so the splash is painted now to be visible
    // while the main window is being built.
    splash->repaint();

    // The data module is made right after the main window but must outlive
    // it: the window's work (the open report) lets go of the tables when it
    // is destroyed.
    std::unique_ptr<TMData> data;
    TFPropInspMain mainWindow;
    data = std::make_unique<TMData>();
    mainWindow.setDataModule(data.get());
    // The splash still exists at this point. Qt drops the connection by itself once the splash is
    // destroyed.
    QObject::connect(&mainWindow, &TFPropInspMain::loadFinished, splash, &TFSplash::setMayClose);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow,
                     &TFPropInspMain::raiseFromOtherInstance);
    // The splash may still be up when the main window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // With quit-on-last-window turned off, this signal is the only thing that ends the run.
    // Queuing it lets the closed signal's other receivers finish first.
    QObject::connect(&mainWindow, &TFPropInspMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    mainWindow.show();
    // The guarded pointer is null if start-up dialogs inside show() already closed the splash.
    // Otherwise the splash is raised back above the main window that was just shown.
    if (splash)
        splash->raise();
    return app.exec();
}
