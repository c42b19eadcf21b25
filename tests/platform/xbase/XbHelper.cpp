// A second process for the sharing and crash tests of the xBase engine.
//
//   xbhelper hold TABLE shared|exclusive     opens the table, prints "open",
//                                            waits for a line on stdin
//   xbhelper lock TABLE RECNO                opens the table shared, locks the
//                                            record, prints "locked", waits for
//                                            a line on stdin
//   xbhelper append TABLE FIRST COUNT        appends records FIRST..FIRST+COUNT-1
//                                            (shared), printing "posted N"
//                                            after each post returned
//   xbhelper crash TABLE FIRST COUNT WRITE   as append, exclusive, and every
//                                            third record also edits an older
//                                            one ("edited N") and every fifth
//                                            deletes one ("deleted N"); the
//                                            process dies at its WRITE-th file
//                                            write (torn in half when odd)
//   xbhelper crashpack TABLE WRITE           packs, dying at the WRITE-th write
//   xbhelper crashreindex TABLE WRITE        reindexes, dying the same way
//
// Each appended record has REPORTNO "R" + the number, a memo and a date.

#include "CorvaneError.h"
#include "XbFile.h"
#include "XbTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Passes everything to the system's file system and ends the process at
// the chosen write, as a kill would.
class DyingFile : public XbFile
{
public:
    DyingFile(std::unique_ptr<XbFile> inner, long long *counter, long long dieAt)
        : m_inner(std::move(inner))
        , m_counter(counter)
        , m_dieAt(dieAt)
    { }
    QString fileName() const override { return m_inner->fileName(); }
    qint64 size() const override { return m_inner->size(); }
    qint64 read(qint64 o, char *d, qint64 l) const override { return m_inner->read(o, d, l); }
    void write(qint64 o, const char *d, qint64 l) override
    {
        if (++*m_counter == m_dieAt) {
            if (m_dieAt % 2 && l > 1)
                m_inner->write(o, d, l / 2); // torn
            _exit(9);
        }
        m_inner->write(o, d, l);
    }
    void truncate(qint64 s) override { m_inner->truncate(s); }
    void flush() override { m_inner->flush(); }
    bool lock(qint64 o, qint64 l, LockMode m) override { return m_inner->lock(o, l, m); }
    void unlock(qint64 o, qint64 l) override { m_inner->unlock(o, l); }

private:
    std::unique_ptr<XbFile> m_inner;
    long long *m_counter;
    long long m_dieAt;
};

class DyingFileSystem : public XbFileSystem
{
public:
    explicit DyingFileSystem(long long dieAt)
        : m_dieAt(dieAt)
    { }
    std::unique_ptr<XbFile> open(const QString &path, OpenMode mode, ShareMode share) override
    {
        return std::make_unique<DyingFile>(system()->open(path, mode, share), &m_counter, m_dieAt);
    }
    bool exists(const QString &path) const override { return system()->exists(path); }
    QString findIgnoringCase(const QString &path) const override { return system()->findIgnoringCase(path); }
    void rename(const QString &from, const QString &to) override { system()->rename(from, to); }
    void remove(const QString &path) override { system()->remove(path); }
    void flushFolder(const QString &folder) override { system()->flushFolder(folder); }

private:
    long long m_counter = 0;
    long long m_dieAt;
};

void point(XbTable &t, const QString &path)
{
    const QFileInfo info(path);
    t.setFolder(info.absolutePath());
    t.setTableName(info.fileName());
}

int appendLoop(XbTable &t, int first, int count, bool mixed)
{
    t.open();
    t.setIndexTag(QStringLiteral("REPORTNO"));
    const int no = t.field(QStringLiteral("REPORTNO"));
    const int memo = t.field(QStringLiteral("NOTES"));
    const int date = t.field(QStringLiteral("RDATE"));
    for (int n = first; n < first + count; ++n) {
        t.append();
        t.setText(no, QStringLiteral("R%1").arg(n, 7, 10, QLatin1Char('0')));
        t.setMemo(memo, QByteArray("memo of ") + QByteArray::number(n) + QByteArray(n % 7 * 50, 'x'));
        t.setDate(date, QDate(2020, 1, 1).addDays(n));
        t.post();
        printf("posted %d\n", n);
        fflush(stdout);
        if (mixed && n % 3 == 0 && n > first + 2) {
            const int older = n - 2;
            if (t.findKey(QStringLiteral("R%1").arg(older, 7, 10, QLatin1Char('0')))) {
                t.edit();
                t.setMemo(memo, QByteArray("edited ") + QByteArray::number(older));
                t.post();
                printf("edited %d\n", older);
                fflush(stdout);
            }
        }
        if (mixed && n % 5 == 0) {
            const int victim = n - 1;
            if (t.findKey(QStringLiteral("R%1").arg(victim, 7, 10, QLatin1Char('0')))) {
                t.deleteRecord();
                printf("deleted %d\n", victim);
                fflush(stdout);
            }
        }
    }
    t.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.size() == 4 && a.at(1) == QLatin1String("hold")) {
            XbTable t;
            point(t, a.at(2));
            t.setExclusive(a.at(3) == QLatin1String("exclusive"));
            t.open();
            printf("open\n");
            fflush(stdout);
            char line[16];
            if (!fgets(line, sizeof line, stdin))
                return 0;
            return 0;
        }
        if (a.size() == 4 && a.at(1) == QLatin1String("lock")) {
            XbTable t;
            point(t, a.at(2));
            t.open();
            if (!t.goTo(a.at(3).toUInt()))
                return 4;
            t.edit();
            printf("locked\n");
            fflush(stdout);
            char line[16];
            if (!fgets(line, sizeof line, stdin))
                return 0;
            t.cancel();
            return 0;
        }
        if (a.size() == 5 && a.at(1) == QLatin1String("append")) {
            XbTable t;
            point(t, a.at(2));
            return appendLoop(t, a.at(3).toInt(), a.at(4).toInt(), false);
        }
        if (a.size() == 6 && a.at(1) == QLatin1String("crash")) {
            DyingFileSystem fs(a.at(5).toLongLong());
            XbTable t(&fs);
            point(t, a.at(2));
            t.setExclusive(true);
            return appendLoop(t, a.at(3).toInt(), a.at(4).toInt(), true);
        }
        if (a.size() == 4
            && (a.at(1) == QLatin1String("crashpack") || a.at(1) == QLatin1String("crashreindex"))) {
            DyingFileSystem fs(a.at(3).toLongLong());
            XbTable t(&fs);
            point(t, a.at(2));
            t.setExclusive(true);
            t.open();
            if (a.at(1) == QLatin1String("crashpack"))
                t.pack();
            else
                t.reindex();
            printf("done\n");
            return 0;
        }
    } catch (const CorvaneError &e) {
        fprintf(stderr, "xbhelper: %s\n", qPrintable(e.fullMessage()));
        return 2;
    }
    fprintf(stderr, "usage: xbhelper hold|append|crash ...\n");
    return 3;
}
