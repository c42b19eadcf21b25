#pragma once

#include "ArchiveGroups.h"
#include "MaintenanceFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>

// A data root made by a first start, with what every group of an archive
// takes: images in a report's folder, the prepared comment image folder
// (with a file that is no image) and elsewhere, the dictionary files, a
// table set aside as "*.pck", a picture in the scratch folder and a
// linked folder outside the data root, neither of which is archived.
class ArchiveTest : public MaintenanceTest
{
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        data().CloseAllTables();
        root = folders().dataRoot();
        space = QDir(folders().inspectorDatabaseDir()).dirName();
        spacePath = QLatin1String("Database/") + space + QLatin1Char('/');
        QDir().mkpath(m_dir.filePath(QStringLiteral("docs")));
        put(spacePath + QLatin1String("100/kitchen.jpg"), QByteArray(20000, 'k'));
        put(spacePath + QLatin1String("100/roof.bmp"), QByteArray(20000, 'r'));
        put(spacePath + QLatin1String("PreparedComments_Images/Roof1.JPG"), QByteArray(3000, 'p'));
        put(spacePath + QLatin1String("PreparedComments_Images/notes.txt"), "not a picture");
        put(QStringLiteral("Other/pic.jpeg"), QByteArray(900, 'o'));
        put(QStringLiteral("Other/plan.emf"), QByteArray(900, 'e'));
        put(QStringLiteral("InspDct.txt"), "porch\nsoffit\n");
        put(QStringLiteral("Spell/user.adu"), "adu");
        put(QStringLiteral("Spell/user.adl"), "adl");
        put(spacePath + QLatin1String("DB_Agents.pck"), "set aside");
        put(QStringLiteral("Temp/scratch.jpg"), "scratch");
        QDir().mkpath(m_outside.filePath(QStringLiteral("pics")));
        QFile out(m_outside.filePath(QStringLiteral("pics/outside.jpg")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("outside");
        out.close();
        ASSERT_TRUE(QFile::link(m_outside.filePath(QStringLiteral("pics")), root + QLatin1String("linked")));
    }

    void put(const QString &relative, const QByteArray &bytes)
    {
        const QString path = root + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray bytesOf(const QString &relative) const
    {
        QFile f(root + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // Every file below the data root but the scratch folder, by relative
    // path, with a digest of its bytes.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (relative.startsWith(QLatin1String("Temp/")) || relative.startsWith(QLatin1String("linked/")))
                continue;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                out.insert(relative, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
        }
        return out;
    }

    // Changes one file of each group, so a restore has something to undo.
    void changeEveryGroup()
    {
        put(spacePath + QLatin1String("100/kitchen.jpg"), "changed kitchen");
        put(QStringLiteral("InspDct.txt"), "changed words");
        // A report added to the report table, which stays a good table.
        data().OpenTable(data().DSet_PropDB, TMData::SharedOpen);
        m_run->addReport(QString::number(900 + ++m_changes));
        data().DSet_PropDB.close();
    }

    bool stagingLeft() const { return QFileInfo::exists(root + QLatin1String("Temp/CorvaneRestore")); }

    QString root;
    QString space;
    QString spacePath;
    QTemporaryDir m_outside;
    int m_changes = 0;
};
