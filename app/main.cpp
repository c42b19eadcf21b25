#include "MessageBoxes.h"
#include "MessageService.h"
#include "SingleInstance.h"
#include "TFPropInspMain.h"
#include "TFSplash.h"
#include "TMData.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

namespace {

const QString ColorDepthMessage = QStringLiteral(
    "CorvanePI3 requires the screen color depth to be greater than 16 colors.  Please select Display in the "
    "Windows Control Panel, and choose a Colors setting of 256 colors or greater.  This may require you to "
    "restart your PC after making this change.");

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane Computer Solutions, Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("CorvanePI3"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/corvanepi3.png")));
    MessageBoxes::install();

    // One copy per user: a second start brings the first forward and ends.
    SingleInstance instance(QStringLiteral("CorvanePI3"));
    if (instance.claim() == SingleInstance::OtherInstanceRaised)
        return 0;

    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen && screen->depth() <= 4) {
        MessageService::error(nullptr, ColorDepthMessage);
        return 1;
    }

    // The splash deletes itself when it closes, which it may do inside
    // mainWindow.show(): the start-up dialogs run there, in a nested event
    // loop, and the splash steps aside for them.  Hence a guarded pointer.
    const QPointer<TFSplash> splash = new TFSplash;
    splash->show();
    splash->repaint();

    TFPropInspMain mainWindow;
    TMData data;
    mainWindow.setDataModule(&data);
    QObject::connect(&mainWindow, &TFPropInspMain::loadFinished, splash, &TFSplash::setMayClose);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow,
                     &TFPropInspMain::raiseFromOtherInstance);
    // The splash may still be up when the main window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&mainWindow, &TFPropInspMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    mainWindow.show();
    if (splash)
        splash->raise();
    return app.exec();
}
