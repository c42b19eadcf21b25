/*
 * Wraps two QSettings stores: the user's, which is read and written, and the machine-wide one,
 * which is only read. Every access turns a backslash sub-key plus a value name into a QSettings
 * path. Reads of integers, booleans and dates write their default back through putDefault, without
 * syncing. Writes either ignore failure (put) or throw CorvaneError (putChecked), and both sync at
 * once. Floats and dates travel as 8 little-endian bytes, converted by encodeFloat/decodeFloat and
 * toDelphiDate/fromDelphiDate.
 */
#include "SettingsStore.h"

#include "CorvaneError.h"

#include <QSettings>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// The organisation and application names choose where the native stores live, for both user and
// system scope.
const QString Organization = QStringLiteral("Corvane Computer Solutions, Inc.");
const QString Application = QStringLiteral("CorvanePI3");

// "Notes\PDF Creation" + "Create Outlines" -> "Notes/PDF Creation/Create Outlines"
QString settingsPath(const QString &key, const QString &name)
{
    // An empty key puts the value at the top level of the store.
    if (key.isEmpty())
        return name;
    QString path = key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path + QLatin1Char('/') + name;
}

bool toInteger(const QVariant &stored, int *result)
{
    bool ok = false;
    // The value is read as a 64-bit number, so both a stored integer and text such as "12"
    // convert.
    const qlonglong v = stored.toLongLong(&ok);
    if (ok)
        *result = int(v);
    return ok;
}

// Integers come first, so any non-zero number is true. Only then does the text "true" or "false",
// in any case, count. For anything else *result is left alone, and callers preset it to their
// default.
bool toBool(const QVariant &stored, bool *result)
{
    int v = 0;
    if (toInteger(stored, &v)) {
        *result = v != 0;
        return true;
    }
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("false")) {
        *result = text == QLatin1String("true");
        return true;
    }
    return false;
}

// 30 December 1899, day zero of the date values Windows programs store.
const QDate DelphiEpoch(1899, 12, 30);

} // namespace

SettingsStore::SettingsStore()
    : m_user(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, Organization, Application))
    , m_machine(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope, Organization,
                                            Application))
{
    // With fallbacks off, a user-scope read never falls through to the system scope or to
    // organisation-wide keys. Machine values come only through readMachineString.
    m_user->setFallbacksEnabled(false);
    m_machine->setFallbacksEnabled(false);
}

SettingsStore::SettingsStore(const QString &userFile, const QString &machineFile)
    : m_user(std::make_unique<QSettings>(userFile, QSettings::IniFormat))
{
    // For tests, an empty machine path leaves m_machine null. readMachineString checks for that.
    if (!machineFile.isEmpty())
        m_machine = std::make_unique<QSettings>(machineFile, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QVariant SettingsStore::value(const QString &key, const QString &name) const
{
    // Every typed read looks only in the user store.
    return m_user->value(settingsPath(key, name));
}

bool SettingsStore::contains(const QString &key, const QString &name) const
{
    return m_user->contains(settingsPath(key, name));
}

// Written through at once: a value such as the chosen inspector or the
// unsaved-report mark must survive a crash that follows it.
void SettingsStore::put(const QString &key, const QString &name, const QVariant &value)
{
    // A read-only store drops the write silently, and the status after sync() is not checked.
    if (!m_user->isWritable())
        return;
    m_user->setValue(settingsPath(key, name), value);
    m_user->sync();
}

// A default written on reading: losing it in a crash loses nothing (the
// next read gives the same default), so it goes out with the next write
// instead of rewriting the store once per value at start-up.
void SettingsStore::putDefault(const QString &key, const QString &name, const QVariant &value)
{
    // No sync here; the value reaches the disk with the next put, putChecked or sync().
    if (m_user->isWritable())
        m_user->setValue(settingsPath(key, name), value);
}

void SettingsStore::putChecked(const QString &key, const QString &name, const QVariant &value)
{
    // Refusal is reported before anything is set, naming the store's file.
    if (!m_user->isWritable()) {
        throw CorvaneError(CorvaneError::IoError, m_user->fileName(),
                           QStringLiteral("The settings cannot be written."));
    }
    m_user->setValue(settingsPath(key, name), value);
    m_user->sync();
    if (m_user->status() != QSettings::NoError) {
        throw CorvaneError(CorvaneError::IoError, m_user->fileName(),
                           QStringLiteral("The setting \"%1\" could not be written.").arg(name));
    }
}

QString SettingsStore::readString(const QString &key, const QString &name, const QString &defaultValue) const
{
    const QVariant v = value(key, name);
    // Any stored type is turned into text; an absent value writes nothing.
    if (!v.isValid())
        return defaultValue;
    return v.toString();
}

QString SettingsStore::readMachineString(const QString &key, const QString &name,
                                         const QString &defaultValue) const
{
    if (!m_machine)
        return defaultValue;
    const QVariant v = m_machine->value(settingsPath(key, name));
    return v.isValid() ? v.toString() : defaultValue;
}

int SettingsStore::readInteger(const QString &key, const QString &name, int defaultValue)
{
    const QVariant v = value(key, name);
    // The default is written back only when the value is absent. A present value that is not a
    // number returns the default and stays as stored.
    if (!v.isValid()) {
        putDefault(key, name, defaultValue);
        return defaultValue;
    }
    int result = defaultValue;
    toInteger(v, &result);
    return result;
}

quint8 SettingsStore::readByte(const QString &key, const QString &name, quint8 defaultValue)
{
    // Keeps the low 8 bits: a stored 300 reads as 300 & 0xFF = 44. An absent value writes the
    // default as a plain integer.
    return quint8(readInteger(key, name, defaultValue) & 0xFF);
}

bool SettingsStore::readBool(const QString &key, const QString &name, bool defaultValue)
{
    const QVariant v = value(key, name);
    if (!v.isValid()) {
        // The default is written as 0 or 1, matching writeBool.
        putDefault(key, name, defaultValue ? 1 : 0);
        return defaultValue;
    }
    bool result = defaultValue;
    toBool(v, &result);
    return result;
}

double SettingsStore::readFloat(const QString &key, const QString &name, double defaultValue) const
{
    // This is const and never writes a default; a value that does not decode also gives the
    // default.
    double result = defaultValue;
    const QVariant v = value(key, name);
    if (v.isValid())
        decodeFloat(v, &result);
    return result;
}

QDateTime SettingsStore::readDate(const QString &key, const QString &name, const QDateTime &defaultValue)
{
    const QVariant v = value(key, name);
    if (!v.isValid()) {
        // A default that is invalid, or that is exactly midnight of 30 December 1899, converts to
        // 0.0 and is not written.
        if (defaultValue.isValid() && toDelphiDate(defaultValue) != 0.0)
            putDefault(key, name, encodeFloat(toDelphiDate(defaultValue)));
        return defaultValue;
    }
    double days = 0;
    // Bytes of the wrong length, non-finite bytes or unreadable text give the default, and the
    // stored value is kept.
    if (!decodeFloat(v, &days))
        return defaultValue;
    return fromDelphiDate(days);
}

QByteArray SettingsStore::readBinary(const QString &key, const QString &name,
                                     const QByteArray &defaultValue) const
{
    const QVariant v = value(key, name);
    // Only values that come back from QSettings as a QByteArray count; anything else reads as the
    // default.
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return defaultValue;
    return v.toByteArray();
}

void SettingsStore::writeStringSilently(const QString &key, const QString &name, const QString &value)
{
    put(key, name, value);
}

void SettingsStore::writeIntegerSilently(const QString &key, const QString &name, int value)
{
    put(key, name, value);
}

void SettingsStore::writeBoolSilently(const QString &key, const QString &name, bool value)
{
    put(key, name, value ? 1 : 0);
}

void SettingsStore::writeFloatSilently(const QString &key, const QString &name, double value)
{
    put(key, name, encodeFloat(value));
}

void SettingsStore::writeString(const QString &key, const QString &name, const QString &value)
{
    putChecked(key, name, value);
}

void SettingsStore::writeInteger(const QString &key, const QString &name, int value)
{
    putChecked(key, name, value);
}

void SettingsStore::writeBool(const QString &key, const QString &name, bool value)
{
    putChecked(key, name, value ? 1 : 0);
}

void SettingsStore::writeFloat(const QString &key, const QString &name, double value)
{
    putChecked(key, name, encodeFloat(value));
}

void SettingsStore::writeDate(const QString &key, const QString &name, const QDateTime &value)
{
    putChecked(key, name, encodeFloat(toDelphiDate(value)));
}

void SettingsStore::writeBinary(const QString &key, const QString &name, const QByteArray &value)
{
    putChecked(key, name, value);
}

void SettingsStore::remove(const QString &key, const QString &name)
{
    // A removal from a read-only store is ignored. It is not synced, so it reaches the disk with
    // the next write or sync().
    if (m_user->isWritable())
        m_user->remove(settingsPath(key, name));
}

void SettingsStore::sync()
{
    m_user->sync();
}

// The double's bits are copied unchanged and laid out little-endian on every host: 1.0 becomes 00
// 00 00 00 00 00 F0 3F.
QByteArray SettingsStore::encodeFloat(double value)
{
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out(8, Qt::Uninitialized);
    qToLittleEndian(bits, out.data());
    return out;
}

bool SettingsStore::decodeFloat(const QVariant &stored, double *value)
{
    // Only exactly 8 bytes are accepted. A NaN or infinite result is rejected and *value is left
    // unchanged.
    if (stored.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = stored.toByteArray();
        if (bytes.size() != 8)
            return false;
        const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v))
            return false;
        *value = v;
        return true;
    }
    // A hand-edited store may hold the number as text.
    bool ok = false;
    // Text such as "1.5" is parsed as a number.
    const double v = stored.toString().toDouble(&ok);
    if (ok && std::isfinite(v))
        *value = v;
    return ok;
}

// An invalid date gives 0.0. Example: 31 December 1899 at 18:00 is 1 day plus a fraction of 0.75,
// which gives 1.75.
double SettingsStore::toDelphiDate(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const qint64 days = DelphiEpoch.daysTo(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from zero, as Windows does.
    return days >= 0 ? days + fraction : days - fraction;
}

// Inverse of toDelphiDate: -1.25 gives the whole part -1, so 29 December, and the fraction 0.25,
// so 06:00.
QDateTime SettingsStore::fromDelphiDate(double value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const QDate date = DelphiEpoch.addDays(qint64(whole));
    // The modulo keeps a fraction that rounds up to a full day, such as 0.9999999999, at midnight
    // instead of out of range.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(std::llround(fraction * 86400000.0)) % 86400000);
    return QDateTime(date, time);
}
