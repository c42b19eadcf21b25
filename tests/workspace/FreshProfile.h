#pragma once

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// The folders of an installation below `dir`: the program folder, the data
// root, the documents.
inline Folders::Sources profileSources(const QString &dir)
{
    Folders::Sources sources;
    sources.executableDir = dir + QLatin1String("/program");
    sources.shellAppData = dir + QLatin1String("/appdata");
    sources.personalFolder = dir + QLatin1String("/docs");
    return sources;
}

// An empty profile for a start of the program: no settings, and the folders
// of a fresh installation below `dir` (the program folder with the empty
// database set, the data root, the documents).
inline Folders::Sources freshProfile(const QTemporaryDir &dir)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"))
        .clear();
    const Folders::Sources sources = profileSources(dir.path());
    QDir().mkpath(sources.executableDir);
    QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                sources.executableDir + QLatin1String("/VirginDatabase.zip"));
    return sources;
}
