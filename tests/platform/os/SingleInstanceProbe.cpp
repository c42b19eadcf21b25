// A stand-in for the program in the single-instance tests: it claims the
// instance and reports on standard output what happened.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance(QStringLiteral("CorvanePI3-probe"));
    switch (instance.claim()) {
    case SingleInstance::OtherInstanceRaised:
        std::printf("second\n");
        return 0;
    case SingleInstance::ClaimFailed:
        std::printf("failed\n");
        return 2;
    case SingleInstance::FirstInstance:
        break;
    }
    std::printf("first\n");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &app, [] {
        std::printf("raised\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
