// Pack and repair on an inspector's database made by a first start: the
// damaged-field question and its answers, the abort, renumbering, purged
// records, report images and the comment rebuild.

#include "CorvaneError.h"
#include "MaintenanceFixture.h"
#include "PackAndRepairJob.h"
#include "ScriptedResponder.h"
#include "TestSupport.h"

#include <QTextBlock>
#include <QTextList>

namespace {

// Only trailing spaces are chopped, so a padded report number such as "200" followed by blanks
// becomes "200", matching how the job writes the number in its questions and log lines.
QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Each test builds records through the fixture's open tables, runs the job with runJob, then
// reopens tables separately with table() to check what the job left on disk.
class PackAndRepairTest : public MaintenanceTest
{
protected:
    // By default the job keeps report images and comments as they are. The log and error text are
    // copied out because the job object ends with this method.
    PackAndRepair::Result runJob(PackAndRepair::ImageTidying tidying = PackAndRepair::KeepReportImages,
                                 PackAndRepair::CommentRebuild rebuild = PackAndRepair::KeepComments)
    {
        // All of the fixture's tables are closed before the job starts, so none of them stays open
        // while the job works on the same files.
        data().CloseAllTables();
        PackAndRepairJob job(folders(), m_run->workspace.globalSettings());
        job.setImageTidying(tidying);
        job.setCommentRebuild(rebuild);
        job.setCommentFont({QStringLiteral("Arial"), 12, 2});
        const PackAndRepair::Result result = job.exec();
        m_log = job.log();
        m_error = job.errorText();
        return result;
    }

    // A table of the inspector's database, opened by itself.
    std::unique_ptr<XbTable> table(const QString &name, const QString &folder = QString())
    {
        auto t = std::make_unique<XbTable>();
        // An empty folder means the inspector's database folder. DB_Inspectors.dbf is the one
        // table that lives in the shared folder instead.
        t->setFolder(folder.isEmpty() ? folders().inspectorDatabaseDir() : folder);
        t->setTableName(name);
        t->open();
        return t;
    }

    // Report 200 holds a memo whose stored length runs past the file.
    QString damageReport200()
    {
        // Two reports are added, so report 200 is the second record. That is where "Record: 2" in
        // the returned description comes from.
        m_run->addReport(QStringLiteral("100"));
        m_run->addReport(QStringLiteral("200"));
        // This is the index of the table's first memo field. The EXPECT only records a failure, so
        // the later steps still run with whatever index was returned.
        const int memo = firstMemo(data().DSet_PropDB);
        EXPECT_GE(memo, 0);
        // The memo gets a marker text that damageMemo looks for in the memo file. The tables are
        // then closed before the file on disk is altered.
        setReportMemo(QStringLiteral("200"), memo, "DAMAGED-MEMO-200 of the report");
        const QString field = data().DSet_PropDB.fieldDef(memo).name;
        data().CloseAllTables();
        damageMemo(folders().inspectorDatabaseDir(), QStringLiteral("DB_PIReports.DBF"), "DAMAGED-MEMO-200");
        // The description is the prefix the job uses for this field in both its question and its
        // log, for example "Table: DB_PIReports.DBF, Record: 2, Report #: 200, Field:" with the
        // field name joined on without a space.
        return QStringLiteral("Table: DB_PIReports.DBF, Record: 2, Report #: ")
            + withoutTrailingBlanks(m_run->padded(QStringLiteral("200"))) + QStringLiteral(", Field:")
            + field;
    }

    QStringList m_log;
    QString m_error;
};

TEST_F(PackAndRepairTest, YesClearsADamagedReportMemoAndTheRunCompletes)
{
    const QString description = damageReport200();
    // The responder is scripted with exactly one answer, so a second question from the job would
    // find no reply.
    ScriptedResponder responder({MessageService::Yes});
    ASSERT_EQ(runJob(), PackAndRepair::Completed) << qPrintable(m_error);

    // Only one question may be asked, and it must be a confirmation. Its text must match to the
    // character, including "it's" and the two spaces.
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].kind, MessageService::Confirmation);
    EXPECT_EQ(
        responder.shown()[0].text,
        description
            + QStringLiteral(
                " is corrupted and it's data cannot be recovered.  Repair this field's structure now?"));
    EXPECT_TRUE(m_log.contains(description + QStringLiteral(" >> Repaired.")))
        << qPrintable(m_log.join(u'\n'));
    EXPECT_EQ(m_log.last(), QStringLiteral("Process Completed"));
    // A completed run clears the global setting that recommends a pack and repair.
    EXPECT_FALSE(m_run->workspace.globalSettings()->recommendPackAndRepair());

    auto reports = table(QStringLiteral("DB_PIReports.DBF"));
    reports->setIndexTag(QStringLiteral("REPORTNO"));
    // Reports are found on the REPORTNO tag by the padded number in upper case, the same way in
    // every test here.
    ASSERT_TRUE(reports->findKey(m_run->padded(QStringLiteral("200")).toUpper()));
    // After Yes, the repaired memo reads back empty, and verify() finds nothing wrong with the
    // table.
    EXPECT_TRUE(reports->memo(firstMemo(*reports)).isEmpty());
    EXPECT_TRUE(reports->verify().isEmpty());
}

// A pack cannot copy a memo it cannot read, so a table keeping a damaged
// field is not packed: its data and memo files keep every byte, its indexes
// are rebuilt, and the run goes on with the next table.
TEST_F(PackAndRepairTest, NoKeepsTheDamagedFieldsBytesAndTheRunGoesOn)
{
    const QString description = damageReport200();
    const QString dir = folders().inspectorDatabaseDir();
    // Each file is read whole so its bytes before and after the run can be compared. A file that
    // cannot be opened reads as the text "missing".
    auto fileBytes = [&](const QString &suffix) {
        QFile file(dir + QStringLiteral("DB_PIReports") + suffix);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    const QByteArray dataBefore = fileBytes(QStringLiteral(".DBF"));
    const QByteArray memoBefore = fileBytes(QStringLiteral(".fpt"));

    ScriptedResponder responder({MessageService::No});
    EXPECT_EQ(runJob(), PackAndRepair::Completed) << qPrintable(m_error);
    ASSERT_EQ(responder.shown().size(), 1u);
    // The "Not repaired" line must be followed directly by the not-packed line for the same table.
    const qsizetype kept = m_log.indexOf(description + QStringLiteral(" >> Not repaired."));
    ASSERT_GE(kept, 0) << qPrintable(m_log.join(u'\n'));
    EXPECT_EQ(m_log.value(kept + 1), QStringLiteral("---> Not packed: 1 damaged field(s) kept as they are"));
    // The log still reaches the next table, which shows that a kept damaged field does not stop
    // the run.
    EXPECT_TRUE(m_log.contains(QStringLiteral("DB_WDIReports.DBF")));
    EXPECT_EQ(m_log.last(), QStringLiteral("Process Completed"));
    EXPECT_EQ(fileBytes(QStringLiteral(".DBF")), dataBefore);
    EXPECT_EQ(fileBytes(QStringLiteral(".fpt")), memoBefore);

    auto reports = table(QStringLiteral("DB_PIReports.DBF"));
    reports->setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(reports->findKey(m_run->padded(QStringLiteral("200")).toUpper()));
    // The kept field is still damaged, so reading its memo throws.
    EXPECT_THROW(reports->memo(firstMemo(*reports)), CorvaneError);
}

TEST_F(PackAndRepairTest, AbortAtTheFirstDamagedFieldPacksNothingAndKeepsTheFlags)
{
    // The description is not needed here; only the damage to report 200 matters.
    damageReport200();
    // A deleted record that a pack would purge.
    {
        // The table is closed when this block ends, so the count below is read from the file with
        // the deletion in it.
        auto reports = table(QStringLiteral("DB_PIReports.DBF"));
        reports->first();
        reports->deleteRecord();
    }
    // This count still includes the deleted record, because no pack has run yet.
    const quint32 before = table(QStringLiteral("DB_PIReports.DBF"))->recordCount();

    ScriptedResponder responder({MessageService::Abort});
    EXPECT_EQ(runJob(), PackAndRepair::Aborted);
    ASSERT_FALSE(m_log.isEmpty());
    EXPECT_EQ(m_log.last(), QStringLiteral("** Process aborted **"));
    // Abort at the first question stops the run before any pack and before the next table. The
    // record count stays the same and the recommendation flag stays set.
    EXPECT_FALSE(m_log.contains(QStringLiteral("---> Packing (this might take a few minutes)")));
    EXPECT_FALSE(m_log.contains(QStringLiteral("DB_WDIReports.DBF")));
    EXPECT_EQ(table(QStringLiteral("DB_PIReports.DBF"))->recordCount(), before);
    EXPECT_TRUE(m_run->workspace.globalSettings()->recommendPackAndRepair());
}

TEST_F(PackAndRepairTest, CompletedRunRenumbersCommentsPurgesDeletedRecordsAndLeavesSoundTables)
{
    m_run->addReport(QStringLiteral("100"));
    m_run->addReport(QStringLiteral("300"));
    {
        // Deleting report 300 leaves a record that only a pack removes. The record count below is
        // taken while that record is still counted.
        XbTable &t = data().DSet_PropDB;
        t.setIndexTag(QStringLiteral("REPORTNO"));
        ASSERT_TRUE(t.findKey(m_run->padded(QStringLiteral("300")).toUpper()));
        t.deleteRecord();
    }
    // Ten comments with codes in no order, some repeated.
    XbTable &comments = data().DSet_PrepComments;
    // The codes are out of order, two are the same "3", and one is empty. The renumbering has to
    // replace all of them.
    const char *codes[] = {"9", "0500", "3", "3", "77", "0001", "12", "", "40", "2"};
    for (const char *code : codes) {
        XbRecordEdit record(comments, XbRecordEdit::NewRecord);
        comments.setText(QStringLiteral("Code"), QLatin1String(code));
        comments.setText(3, QStringLiteral("comment ") + QLatin1String(code));
        record.commit();
    }
    const quint32 reportsBefore = data().DSet_PropDB.recordCount();

    // The responder has no answers, and with no damage the job must not ask anything.
    ScriptedResponder responder;
    ASSERT_EQ(runJob(), PackAndRepair::Completed) << qPrintable(m_error);
    EXPECT_TRUE(responder.shown().empty());

    // The log: each table in order, the comments renumbered, each packed.
    QStringList expected;
    // The expected log repeats the same four steps for each table in PackAndRepair::tableNames()
    // order. Only the prepared comments table adds the resequencing step.
    for (const QString &name : PackAndRepair::tableNames()) {
        expected << name << QStringLiteral("---> Repairing");
        if (name == QLatin1String("DB_PreparedComments.DBF"))
            expected << QStringLiteral("---> Resequencing");
        expected << QStringLiteral("---> Packing (this might take a few minutes)")
                 << QStringLiteral("---> Completed");
    }
    expected << QStringLiteral("Process Completed");
    EXPECT_EQ(m_log, expected);

    auto reports = table(QStringLiteral("DB_PIReports.DBF"));
    // The pack purges the deleted report, so one record fewer remains and report 300 can no longer
    // be found.
    EXPECT_EQ(reports->recordCount(), reportsBefore - 1);
    reports->setIndexTag(QStringLiteral("REPORTNO"));
    EXPECT_FALSE(reports->findKey(m_run->padded(QStringLiteral("300")).toUpper()));

    auto renumbered = table(QStringLiteral("DB_PreparedComments.DBF"));
    const int code = renumbered->field(QStringLiteral("Code"));
    const int width = renumbered->fieldDef(code).length;
    // Codes are compared in table order against successive TMData::NextCode results on one counter
    // that starts at zero. The check covers every record in the table, not only the ten added
    // here.
    qint64 counter = 0;
    QStringList seen;
    for (renumbered->first(); !renumbered->isEof(); renumbered->next())
        seen << renumbered->text(code);
    // At least ten codes must be present, because the ten comments added above must all still be
    // there.
    ASSERT_GE(seen.size(), 10);
    for (const QString &value : std::as_const(seen))
        EXPECT_EQ(value, TMData::NextCode(counter, width));
    // With a four-character field, the first code is "0001" and the tenth is "0010".
    if (width == 4) {
        EXPECT_EQ(seen.first(), QStringLiteral("0001"));
        EXPECT_EQ(seen.at(9), QStringLiteral("0010"));
    }

    // The outside check with the dumpfx tool runs only when that tool is found. verify() runs on
    // every table either way.
    const bool peer = !TestSupport::peerTool(QStringLiteral("dumpfx")).isEmpty();
    for (const QString &name : PackAndRepair::tableNames()) {
        const QString folder = name == QLatin1String("DB_Inspectors.dbf") ? folders().sharedDatabaseDir()
                                                                          : folders().inspectorDatabaseDir();
        auto t = table(name, folder);
        EXPECT_TRUE(t->verify().isEmpty()) << qPrintable(name);
        const QString path = t->filePath();
        // The table is closed before the outside tool checks its file.
        t->close();
        if (peer) {
            const TestSupport::PeerCheck check = TestSupport::peerCheck(path);
            EXPECT_EQ(check.exitCode, 0) << qPrintable(name) << qPrintable(check.output);
        }
    }
}

TEST_F(PackAndRepairTest, UnreferencedReportImagesAreDeleted)
{
    m_run->addReport(QStringLiteral("100"));
    const QString number = m_run->padded(QStringLiteral("100"));
    // The memo refers to the picture as "Kitchen.JPG" under %irPath%, in a different case from the
    // file "kitchen.jpg" on disk.
    setReportMemo(QStringLiteral("100"), firstMemo(data().DSet_PropDB),
                  commentWithPicture(QStringLiteral("%irPath%\\Kitchen.JPG")));
    const QString folder = folders().EnsureImageRepository(number.trimmed());
    ASSERT_FALSE(folder.isEmpty());
    // The folder gets empty files. Afterwards, attic.jpg and old.BMP are gone, while kitchen.jpg,
    // WDI_Diagram.bmp and notes.txt remain.
    for (const char *name : {"WDI_Diagram.bmp", "kitchen.jpg", "attic.jpg", "old.BMP", "notes.txt"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    ScriptedResponder responder;
    ASSERT_EQ(runJob(PackAndRepair::DeleteUnusedReportImages), PackAndRepair::Completed)
        << qPrintable(m_error);
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left,
              QStringList({QStringLiteral("WDI_Diagram.bmp"), QStringLiteral("kitchen.jpg"),
                           QStringLiteral("notes.txt")}));
}

TEST_F(PackAndRepairTest, RebuiltCommentKeepsItsTextAndBullets)
{
    m_run->addReport(QStringLiteral("100"));
    RichDocument original;
    {
        // The document is a "Roof:" line followed by two disc-bullet items. After the rebuild, the
        // plain text and the count of two disc-bullet blocks must both be the same as before.
        QTextCursor cursor(original.body());
        cursor.insertText(QStringLiteral("Roof:"));
        cursor.insertBlock();
        cursor.insertList(QTextListFormat::ListDisc);
        cursor.insertText(QStringLiteral("shingles worn"));
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("flashing loose"));
    }
    const int memo = firstMemo(data().DSet_PropDB);
    setReportMemo(QStringLiteral("100"), memo, original.toRtf());

    ScriptedResponder responder;
    ASSERT_EQ(runJob(PackAndRepair::KeepReportImages, PackAndRepair::RebuildComments),
              PackAndRepair::Completed)
        << qPrintable(m_error);

    auto reports = table(QStringLiteral("DB_PIReports.DBF"));
    reports->setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(reports->findKey(m_run->padded(QStringLiteral("100")).toUpper()));
    RichDocument rebuilt;
    // An empty result from loadRtf means the rebuilt comment was read without loss.
    EXPECT_TRUE(rebuilt.loadRtf(reports->memo(memo)).isEmpty());
    EXPECT_EQ(rebuilt.plainText(), original.plainText());
    int bullets = 0;
    for (QTextBlock block = rebuilt.body()->begin(); block.isValid(); block = block.next()) {
        if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDisc)
            ++bullets;
    }
    EXPECT_EQ(bullets, 2);
}

} // namespace

namespace {

// The rebuild writes only rich text it read whole: the TREC layouts' line
// store in FireCmt and a comment the reader could not read whole keep every
// byte, each with a log line.
TEST_F(PackAndRepairTest, RebuildKeepsTheBytesOfWhatIsNotRichTextReadWhole)
{
    m_run->addReport(QStringLiteral("100"), 32);
    XbTable &t = data().DSet_PropDB;
    const int fire = t.field(QStringLiteral("FireCmt"));
    const int foundation = t.field(QStringLiteral("FndCmt"));
    // These CR-LF separated lines are plain text, not rich text, and must come back byte for byte.
    const QByteArray lines = "Slab\r\n\r\nTile\r\nGround";
    // A group the reader cannot close: it reads up to the end and says so.
    const QByteArray unfinished = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Cracks at the {\\b corner";
    setReportMemo(QStringLiteral("100"), fire, lines);
    setReportMemo(QStringLiteral("100"), foundation, unfinished);
    RichDocument probe;
    // This checks that the unfinished group really is read with a loss. Otherwise the test would
    // not cover that case.
    ASSERT_FALSE(probe.loadRtf(unfinished).isEmpty()) << "the fixture must be read with a loss";

    const QString fireName = t.fieldDef(fire).name;
    const QString foundationName = t.fieldDef(foundation).name;

    ScriptedResponder responder;
    ASSERT_EQ(runJob(PackAndRepair::KeepReportImages, PackAndRepair::RebuildComments),
              PackAndRepair::Completed)
        << qPrintable(m_error);

    auto reports = table(QStringLiteral("DB_PIReports.DBF"));
    reports->setIndexTag(QStringLiteral("REPORTNO"));
    ASSERT_TRUE(reports->findKey(m_run->padded(QStringLiteral("100")).toUpper()));
    EXPECT_EQ(reports->memo(fire), lines);
    EXPECT_EQ(reports->memo(foundation), unfinished);
    // Report 100 is the only report here, so it is record 1 in the log lines.
    const QString start = QStringLiteral("Table: DB_PIReports.DBF, Record: 1, Report #: ")
        + withoutTrailingBlanks(m_run->padded(QStringLiteral("100")));
    const QString fireLine = start + QStringLiteral(", Field:") + fireName
        + QStringLiteral(" >> Not rebuilt (not a rich-text comment), kept as it was.");
    const QString lossLine = start + QStringLiteral(", Field:") + foundationName
        + QStringLiteral(" >> Not rebuilt (could not be read whole), kept as it was.");
    EXPECT_TRUE(m_log.contains(fireLine)) << qPrintable(m_log.join(u'\n'));
    EXPECT_TRUE(m_log.contains(lossLine)) << qPrintable(m_log.join(u'\n'));
}

// A kept damaged comment blocks the pack of its table, so its codes are not
// renumbered either; an abort during the renumbering pack leaves the table
// as it was.
TEST_F(PackAndRepairTest, RenumberingHappensOnlyInTheCopyThePackWrites)
{
    XbTable &comments = data().DSet_PrepComments;
    // The five-digit codes are out of order. The memo marker for "00003" is what damageMemo
    // corrupts below.
    for (const char *code : {"00007", "00003", "00005"}) {
        XbRecordEdit record(comments, XbRecordEdit::NewRecord);
        comments.setText(QStringLiteral("Code"), QLatin1String(code));
        comments.setText(3, QStringLiteral("comment ") + QLatin1String(code));
        comments.setMemo(comments.field(QStringLiteral("Comment")), "COMMENT-" + QByteArray(code));
        record.commit();
    }
    data().CloseAllTables();
    damageMemo(folders().inspectorDatabaseDir(), QStringLiteral("DB_PreparedComments.DBF"), "COMMENT-00003");
    // The codes are read in table order and trimmed, so the lists from before and after the run
    // can be compared directly.
    auto codes = [this] {
        auto t = table(QStringLiteral("DB_PreparedComments.DBF"));
        QStringList list;
        for (t->first(); !t->isEof(); t->next())
            list << t->text(QStringLiteral("Code")).trimmed();
        return list;
    };
    const QStringList before = codes();

    // Answering No keeps the damaged comment. As a result the table is neither packed nor
    // resequenced, and its codes stay as they were.
    ScriptedResponder responder({MessageService::No});
    ASSERT_EQ(runJob(), PackAndRepair::Completed) << qPrintable(m_error);
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_TRUE(
        responder.shown()[0].text.startsWith(QStringLiteral("Table: DB_PreparedComments.DBF, Record: ")))
        << qPrintable(responder.shown()[0].text);
    // The question names the damaged comment by its text column as well as by table and record.
    EXPECT_TRUE(responder.shown()[0].text.contains(QStringLiteral("Comment: \"comment 00003\"")));
    EXPECT_FALSE(m_log.contains(QStringLiteral("---> Resequencing")));
    EXPECT_EQ(codes(), before);
}

} // namespace
