// A restore in a second process killed at seeded moments while staging
// and while renaming; what the next start of the program runs first
// resolves what it left.

#include "ArchiveFixture.h"
#include "DatabaseBackup.h"
#include "DatabaseRestore.h"
#include "FreshProfile.h"
#include "RestoreRecovery.h"
#include "ScriptedResponder.h"
#include "ZipArchive.h"

#include <QProcess>
#include <QRandomGenerator>

namespace {

class RestoreKill : public ArchiveTest
{
protected:
    // The bytes of every file the backup holds, read live.
    QMap<QString, QByteArray> groupFiles() const
    {
        QMap<QString, QByteArray> out;
        for (QString name : ZipArchive(m_backup, ZipArchive::ReadOnly).entryNames()) {
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            out.insert(name.toLower(), QCryptographicHash::hash(bytesOf(name), QCryptographicHash::Sha1));
        }
        return out;
    }
    QString m_backup;
};

TEST_F(RestoreKill, NextStartOffersTheCopyOrFinishesNeverAMix)
{
    // Enough files that the renames take a while.
    for (int i = 0; i < 40; ++i)
        put(spacePath + QStringLiteral("100/photo%1.jpg").arg(i), QByteArray(40000, char('a' + i % 26)));
    m_backup = m_dir.filePath(QStringLiteral("docs/backup.zip"));
    QDir().mkpath(QFileInfo(m_backup).path());
    ASSERT_GT(DatabaseBackup(folders()).write(m_backup, ArchiveGroups::all()), 40);
    const QMap<QString, QByteArray> archived = groupFiles();
    changeEveryGroup();
    for (int i = 0; i < 40; ++i)
        put(spacePath + QStringLiteral("100/photo%1.jpg").arg(i), "changed " + QByteArray::number(i));
    const QString copy = DatabaseRestore::recoveryArchive(folders());
    ASSERT_GT(DatabaseBackup(folders()).write(copy, ArchiveGroups::all()), 40);
    const QMap<QString, QByteArray> current = groupFiles();
    ASSERT_NE(current, archived);

    // The program's next start runs this before anything opens a table.
    m_run.reset();
    Folders atStart = Folders::resolve(profileSources(m_dir.path()));
    atStart.setInspectorDBCode(space);
    const quint32 seed = 20261215;
    QRandomGenerator random(seed);
    for (int round = 0; round < 6; ++round) {
        // Even rounds die while staging, odd ones while renaming; the
        // renaming rounds alternate Yes and No.
        const bool renaming = round % 2 == 1;
        const QString waitFor = renaming ? QStringLiteral("replaced %1").arg(1 + random.bounded(40))
                                         : QStringLiteral("staged %1").arg(5 + random.bounded(80));
        SCOPED_TRACE(qPrintable(
            QStringLiteral("seed %1 round %2: killed at \"%3\"").arg(seed).arg(round).arg(waitFor)));
        QProcess helper;
        helper.start(QStringLiteral(CPI_TEST_BIN_DIR "/restorehelper"), {m_dir.path(), space, m_backup});
        ASSERT_TRUE(helper.waitForStarted());
        bool seen = false;
        QByteArray lines;
        while (!seen && helper.state() == QProcess::Running) {
            helper.waitForReadyRead(2000);
            lines += helper.readAllStandardOutput();
            const int prefix = renaming ? 9 : 7;
            for (const QByteArray &line : lines.split('\n')) {
                // "staged" lines count up; take the first at or past the mark.
                if (line.startsWith(waitFor.left(prefix).toLatin1())
                    && line.mid(prefix).toInt() >= waitFor.mid(prefix).toInt())
                    seen = true;
            }
        }
        helper.kill();
        helper.waitForFinished();
        ASSERT_TRUE(seen) << lines.constData() << helper.readAllStandardError().constData();

        const bool yes = round % 4 == 1;
        ScriptedResponder responder({yes ? MessageService::Yes : MessageService::No, MessageService::Ok});
        EXPECT_NE(RestoreRecovery::resolveAtStart(atStart, nullptr), RestoreRecovery::Failed);
        if (!renaming) {
            EXPECT_TRUE(responder.shown().empty()) << qPrintable(responder.shown().front().text);
            EXPECT_TRUE(groupFiles() == current);
        } else {
            ASSERT_GE(responder.shown().size(), 1u);
            EXPECT_TRUE(responder.shown()[0].text.contains(QStringLiteral("Do you want to recover using the "
                                                                          "temporary saved copy?")));
            EXPECT_TRUE(groupFiles() == (yes ? current : archived));
        }
        EXPECT_FALSE(stagingLeft());
        // Back to the state before the restore for the next round.
        if (groupFiles() != current) {
            DatabaseRestore back(atStart);
            ASSERT_EQ(back.run(copy, root, DatabaseRestore::OverwriteAlways, ArchiveGroups::all(), false),
                      DatabaseRestore::Restored);
        }
    }
}

} // namespace
