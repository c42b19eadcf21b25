#include "SettingsStore.h"
#include "GlobalSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Floating values and dates are kept as 8 raw bytes; a store written by us
// must give back exactly what was put in, and a date must survive the
// conversion to and from the Windows day count.
TEST(SettingsStore, FloatsAndDatesRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.ini"));
    {
        SettingsStore store(file, QString());
        store.writeFloat(QStringLiteral("Notes"), QStringLiteral("Rate"), 0.0775);
        store.writeDate(QStringLiteral("Notes"), QStringLiteral("When"),
                        QDateTime(QDate(2026, 12, 15), QTime(18, 30)));
    }
    SettingsStore store(file, QString());
    EXPECT_DOUBLE_EQ(store.readFloat(QStringLiteral("Notes"), QStringLiteral("Rate"), 1.0), 0.0775);
    EXPECT_EQ(store.readDate(QStringLiteral("Notes"), QStringLiteral("When"), QDateTime()),
              QDateTime(QDate(2026, 12, 15), QTime(18, 30)));
    EXPECT_DOUBLE_EQ(SettingsStore::toDelphiDate(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
}

// A value of the wrong type (a hand-edited file) reads as the default and is
// not replaced by it.
TEST(SettingsStore, WrongTypeReadsAsDefaultWithoutOverwriting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.ini"));
    {
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(QStringLiteral("Notes/ZoomLevel"), QStringLiteral("big"));
    }
    SettingsStore store(file, QString());
    EXPECT_EQ(store.readInteger(QStringLiteral("Notes"), QStringLiteral("ZoomLevel"), 100), 100);
    store.sync();
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Notes/ZoomLevel")).toString(), QStringLiteral("big"));
}

// The inspector chosen at the first start was lost when the program died
// before the settings were written out: every write, the silent ones
// included, is on the disk when it returns.
TEST(SettingsStore, WritesReachTheFileAtOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.ini"));
    SettingsStore store(file, QString());
    store.writeInteger(QStringLiteral("Notes"), QStringLiteral("ZoomLevel"), 120);
    store.writeStringSilently(QStringLiteral("Notes"), QStringLiteral("Current Inspector"),
                              QStringLiteral("00001"));
    store.writeBoolSilently(QStringLiteral("Notes"), QStringLiteral("SavePending"), true);
    QFile onDisk(file);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    const QByteArray text = onDisk.readAll();
    EXPECT_TRUE(text.contains("Current%20Inspector=00001")) << text.constData();
    EXPECT_TRUE(text.contains("SavePending=1")) << text.constData();
    EXPECT_TRUE(text.contains("ZoomLevel=120")) << text.constData();
}

// The global file is shared with Windows programs, which write 1 and 0.
TEST(GlobalSettings, ReadsBothBooleanFormsAndWritesDigits)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("CorvanePIGlobalSettings.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[CorvanePI]\r\nAbnormalEnd=1\r\nRecommendPackAndRepair=true\r\n"
                "LastAutoIncReportNumberValue=41\r\n");
    }
    GlobalSettings global(dir.path());
    EXPECT_TRUE(global.abnormalEnd());
    EXPECT_TRUE(global.recommendPackAndRepair());
    EXPECT_EQ(global.lastAutoIncReportNumberValue(), 41);
    global.setAbnormalEnd(false);
    QFile f(global.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("AbnormalEnd=0"));
}

TEST(GlobalSettings, UnwritableFolderThrows)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The data folder's path runs through a plain file: nothing can be made.
    GlobalSettings global(blocker + QLatin1String("/sub"));
    EXPECT_ANY_THROW(global.setAbnormalEnd(true));
}
