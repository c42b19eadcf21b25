#pragma once

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// An empty profile for a start of the program: no settings, and the folders
// of a fresh installation below `dir` (the program folder with the empty
// database set, the data root, the documents).
inline Folders::Sources freshProfile(const QTemporaryDir &dir)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"))
        .clear();
    Folders::Sources sources;
    sources.executableDir = dir.filePath(QStringLiteral("program"));
    sources.shellAppData = dir.filePath(QStringLiteral("appdata"));
    sources.personalFolder = dir.filePath(QStringLiteral("docs"));
    QDir().mkpath(sources.executableDir);
    QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                sources.executableDir + QLatin1String("/VirginDatabase.zip"));
    return sources;
}
