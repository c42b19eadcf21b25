/*
 * GlobalSettings keeps a few data-wide values in one INI file in the data folder, all under the
 * "CorvanePI" group. Reads are lenient and fall back to the caller's default. Every write goes
 * through write(), which syncs at once and throws when the file cannot be stored.
 */
#include "GlobalSettings.h"

#include "CorvaneError.h"

#include <QDir>
#include <QSettings>

namespace {
// Prefixing each key with "CorvanePI/" makes QSettings put it under the [CorvanePI] group of the
// INI file.
const QString Section = QStringLiteral("CorvanePI/");
}

GlobalSettings::GlobalSettings(const QString &dataRoot)
    : m_ini(std::make_unique<QSettings>(
        QDir(dataRoot).filePath(QStringLiteral("CorvanePIGlobalSettings.ini")), QSettings::IniFormat))
{ }

GlobalSettings::~GlobalSettings() = default;

QString GlobalSettings::fileName() const
{
    return m_ini->fileName();
}

bool GlobalSettings::readBool(const QString &name, bool defaultValue) const
{
    // Text is trimmed and lower-cased first: " TRUE " gives true, "2" gives true, "0" gives false,
    // and "yes" or an absent key gives the default.
    const QString text = m_ini->value(Section + name).toString().trimmed().toLower();
    if (text.isEmpty())
        return defaultValue;
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v != 0 : defaultValue;
}

int GlobalSettings::readInteger(const QString &name, int defaultValue) const
{
    bool ok = false;
    // Anything that is not a whole number, such as "12a" or an empty value, gives the default.
    const int v = m_ini->value(Section + name).toString().trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

void GlobalSettings::writeBool(const QString &name, bool value)
{
    write(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void GlobalSettings::writeInteger(const QString &name, int value)
{
    write(name, QString::number(value));
}

void GlobalSettings::write(const QString &name, const QString &text)
{
    // The data folder is created first so that sync() can create the file in a folder that does
    // not exist yet.
    QDir().mkpath(QFileInfo(m_ini->fileName()).absolutePath());
    m_ini->setValue(Section + name, text);
    m_ini->sync();
    // The status is checked only after sync(), since a failure to write shows there and not at
    // setValue().
    if (m_ini->status() != QSettings::NoError) {
        throw CorvaneError(CorvaneError::IoError, m_ini->fileName(),
                           QStringLiteral("The value \"%1\" could not be written.").arg(name));
    }
}
