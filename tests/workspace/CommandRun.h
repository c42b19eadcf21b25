#pragma once

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

// Runs of the built program as a command (--pack-and-repair, --print-pdf)
// on a profile a test made in its home folder.

struct CommandRun
{
    int exitCode = -1;
    QString out, err;
};

inline CommandRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    CommandRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// The folders the program finds for this home folder, with its own program
// folder (this process runs with Qt's test paths, the program with the real
// ones); the user settings cleared.
inline Folders::Sources commandProfile(const QString &programDir)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"))
        .clear();
    Folders::Sources sources = Folders::systemSources(QString());
    sources.executableDir = programDir;
    sources.shellAppData = qEnvironmentVariable("XDG_DATA_HOME");
    return sources;
}

// The settings the test's first start wrote, where the program reads them.
inline bool publishSettings()
{
    const QString settings = QStringLiteral("/Corvane Computer Solutions, Inc./CorvanePI3.conf");
    const QString target = qEnvironmentVariable("XDG_CONFIG_HOME") + settings;
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    return QFile::copy(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + settings,
                       target);
}
