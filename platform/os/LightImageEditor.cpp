/*
 * Finds the optional editor's executable, on Windows from the App Paths registry default value,
 * elsewhere by searching the PATH.
 */
#include "LightImageEditor.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace LightImageEditor {

QString path()
{
#ifdef Q_OS_WIN
    const QSettings appPaths(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                       "Paths\\CorvaneImageEditLite.exe"),
        QSettings::NativeFormat);
    const QString registered = appPaths.value(QStringLiteral("Default")).toString();
    // A registered path whose file no longer exists counts as not installed.
    return QFileInfo(registered).isFile() ? registered : QString();
#else
    return QStandardPaths::findExecutable(QStringLiteral("CorvaneImageEditLite"));
#endif
}

} // namespace LightImageEditor
