#pragma once

#include "FreshProfile.h"
#include "GlobalSettings.h"
#include "ProgramRun.h"
#include "RichDocument.h"
#include "RichTextFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QWidget>

#include <gtest/gtest.h>

// Saves a picture of a window into $CPI_SCREENSHOT_DIR when it is set, for
// a look at the window as the test left it.
inline void keepScreenshot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("CPI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The first memo field of a table.
inline int firstMemo(const XbTable &t)
{
    for (int f = 0; f < t.fieldCount(); ++f) {
        if (t.fieldDef(f).type == 'M')
            return f;
    }
    return -1;
}

// Points the length of the memo holding `marker` far past the end of
// the table's memo file, as a torn write would.
inline void damageMemo(const QString &folder, const QString &table, const QByteArray &marker)
{
    const QString base = QFileInfo(table).completeBaseName();
    QString path;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString &e : entries) {
        if (e.compare(base + QLatin1String(".fpt"), Qt::CaseInsensitive) == 0)
            path = QDir(folder).filePath(e);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << qPrintable(path);
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(marker);
    ASSERT_GE(at, 8);
    file.seek(at - 4);
    file.write(QByteArray::fromHex("7ffffff0"));
}

// An inspector's database made by a first start of the program, with
// helpers to put reports, comments and damage into it.
class MaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_run = std::make_unique<ProgramRun>(freshProfile(m_dir));
        m_run->workspace.globalSettings()->setRecommendPackAndRepair(true);
    }

    TMData &data() { return m_run->data; }
    const Folders &folders() { return m_run->workspace.folders(); }

    // Stores a memo in the report of that number.
    void setReportMemo(const QString &number, int field, const QByteArray &memo)
    {
        XbTable &t = data().DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        ASSERT_TRUE(t.findKey(m_run->padded(number).toUpper()));
        XbRecordEdit record(t, XbRecordEdit::CurrentRecord);
        t.setMemo(field, memo);
        record.commit();
    }

    // RTF of a comment showing a linked picture.
    static QByteArray commentWithPicture(const QString &reference)
    {
        RichDocument document;
        QTextCursor cursor(document.body());
        cursor.insertText(QStringLiteral("See the photo: "));
        QTextImageFormat image;
        image.setName(reference);
        image.setProperty(RichText::PictureFileName, reference);
        cursor.insertImage(image);
        return document.toRtf();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProgramRun> m_run;
};
