#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef CPI_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    // Everything a test writes through QSettings, QStandardPaths or a
    // keyring lands below this folder, never in the real home folder.  A
    // test's child processes (a second run of the program, killed on
    // purpose) share its folder.
    QTemporaryDir sandbox(QDir::tempPath() + QLatin1String("/cpi-test-XXXXXX"));
    QByteArray home = qgetenv("CPI_TEST_HOME");
    if (home.isEmpty()) {
        if (!sandbox.isValid())
            return 2;
        home = QFile::encodeName(sandbox.path());
        qputenv("CPI_TEST_HOME", home);
    } else {
        sandbox.remove();
    }
    const char *subdirs[][2] = {
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    qputenv("HOME", home);
    for (const auto &entry : subdirs) {
        const QByteArray dir = home + entry[1];
        QDir().mkpath(QFile::decodeName(dir));
        qputenv(entry[0], dir);
    }
    QFile::setPermissions(QFile::decodeName(home + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);

#ifdef CPI_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
