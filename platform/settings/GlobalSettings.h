#pragma once

#include <QString>

#include <memory>

class QSettings;

/*
    The INI file "CorvanePIGlobalSettings.ini" in the data folder, section
    "CorvanePI": the few values that belong to the data rather than to a user
    (the abnormal-end flag, the pack recommendation, the automatic report
    number counter).

    Booleans are written as 1 and 0 so that Windows programs reading the same
    file with the system's INI functions agree; "true" and "false" are read as
    well.  Every write reaches the disk before the call returns: the
    abnormal-end flag is only useful if a crash right after it cannot lose it.
    A failed write throws CorvaneError naming the file.
*/
class GlobalSettings
{
public:
    explicit GlobalSettings(const QString &dataRoot);
    ~GlobalSettings();

    QString fileName() const;

    bool readBool(const QString &name, bool defaultValue) const;
    int readInteger(const QString &name, int defaultValue) const;
    void writeBool(const QString &name, bool value);
    void writeInteger(const QString &name, int value);

    // The named values; nothing else spells their keys.
    bool abnormalEnd() const { return readBool(QStringLiteral("AbnormalEnd"), false); }
    void setAbnormalEnd(bool value) { writeBool(QStringLiteral("AbnormalEnd"), value); }
    bool recommendPackAndRepair() const { return readBool(QStringLiteral("RecommendPackAndRepair"), false); }
    void setRecommendPackAndRepair(bool value) { writeBool(QStringLiteral("RecommendPackAndRepair"), value); }
    int lastAutoIncReportNumberValue() const
    {
        return readInteger(QStringLiteral("LastAutoIncReportNumberValue"), 0);
    }
    void setLastAutoIncReportNumberValue(int value)
    {
        writeInteger(QStringLiteral("LastAutoIncReportNumberValue"), value);
    }

private:
    void write(const QString &name, const QString &text);

    std::unique_ptr<QSettings> m_ini;
    Q_DISABLE_COPY(GlobalSettings)
};
