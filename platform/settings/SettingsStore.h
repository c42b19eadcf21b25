#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

/*
    The per-user settings store, with the machine-wide defaults beside it.

    On Windows this is the registry key "Software\Corvane Computer Solutions,
    Inc.\CorvanePI3" under HKEY_CURRENT_USER (and HKEY_LOCAL_MACHINE for the
    machine-wide values); elsewhere QSettings' native per-user and system files
    for the same organisation and application.  Sub-keys are written with
    backslashes, as the rest of the program names them ("Notes\PDF Creation").

    Each read names its value, its default and what happens when the value is
    absent; the differences are deliberate and other programs of the company
    rely on them:

        readString   absent: the default, nothing written
        readInteger  absent: the default, and the default is written
        readByte     as readInteger, keeping the low byte of a stored value
        readBool     absent: the default, and the default is written
        readFloat    absent: the default, nothing written
        readDate     absent: the default, written only when it is not zero
        readBinary   absent: the default bytes, nothing written

    Booleans are stored as the integers 0 and 1; floating values and dates as
    8 bytes (a little-endian IEEE double; dates as days since 30 December
    1899, the way Windows programs keep them).  A value of the wrong type
    reads as absent but is never overwritten by a default.

    Writing defaults and the write*Silently() calls ignore failures (a
    read-only store must not stop the program); write() reports them by
    throwing CorvaneError, for dialogs that must tell the user.  Every write
    reaches the disk before it returns, so a crash right after it keeps it;
    a default that a read writes goes out with the next write.

    The machine-wide store is never written.  Not thread-safe; GUI thread.
*/
class SettingsStore
{
public:
    // The native stores of the current user and of the machine.
    SettingsStore();
    // Stores on the given files (INI format); for tests.  An empty
    // machine path means there are no machine-wide values.
    SettingsStore(const QString &userFile, const QString &machineFile);
    ~SettingsStore();

    QString readString(const QString &key, const QString &name, const QString &defaultValue) const;
    int readInteger(const QString &key, const QString &name, int defaultValue);
    quint8 readByte(const QString &key, const QString &name, quint8 defaultValue);
    bool readBool(const QString &key, const QString &name, bool defaultValue);
    double readFloat(const QString &key, const QString &name, double defaultValue) const;
    QDateTime readDate(const QString &key, const QString &name, const QDateTime &defaultValue);
    QByteArray readBinary(const QString &key, const QString &name, const QByteArray &defaultValue) const;

    // A string of the machine-wide store; the default when it is absent.
    QString readMachineString(const QString &key, const QString &name, const QString &defaultValue) const;

    bool contains(const QString &key, const QString &name) const;

    void writeStringSilently(const QString &key, const QString &name, const QString &value);
    void writeIntegerSilently(const QString &key, const QString &name, int value);
    void writeBoolSilently(const QString &key, const QString &name, bool value);
    void writeFloatSilently(const QString &key, const QString &name, double value);

    // Explicit writes: each throws CorvaneError when the store refuses.
    void writeString(const QString &key, const QString &name, const QString &value);
    void writeInteger(const QString &key, const QString &name, int value);
    void writeBool(const QString &key, const QString &name, bool value);
    void writeFloat(const QString &key, const QString &name, double value);
    void writeDate(const QString &key, const QString &name, const QDateTime &value);
    void writeBinary(const QString &key, const QString &name, const QByteArray &value);

    void remove(const QString &key, const QString &name);

    // Writes pending changes to the disk (the registry on Windows).
    void sync();

    static QByteArray encodeFloat(double value);
    static bool decodeFloat(const QVariant &stored, double *value);
    static double toDelphiDate(const QDateTime &dateTime);
    static QDateTime fromDelphiDate(double days);

private:
    QVariant value(const QString &key, const QString &name) const;
    void put(const QString &key, const QString &name, const QVariant &value);
    void putDefault(const QString &key, const QString &name, const QVariant &value);
    void putChecked(const QString &key, const QString &name, const QVariant &value);

    std::unique_ptr<QSettings> m_user;
    std::unique_ptr<QSettings> m_machine;
    Q_DISABLE_COPY(SettingsStore)
};
