// Damaged files: the engine names the file and the damage and never crashes
// or hangs; a damaged or stale index is rebuilt from the data.

#include "CorvaneError.h"
#include "XbTestTables.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace XbTestTables;

namespace {

void patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(bytes);
}

void truncateFile(const QString &path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.resize(size));
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

struct DamageCase
{
    const char *name;
    const char *file; // extension damaged
    std::function<void(const QString &)> damage;
    const char *messagePart;
};

class XbDamage : public testing::TestWithParam<DamageCase>
{
};

// Damage the reports fixture and expect a FormatError naming the file,
// either from open() or from reading every record and memo.
TEST_P(XbDamage, RaisesAFormatErrorNamingTheFile)
{
    const DamageCase &c = GetParam();
    QTemporaryDir dir;
    const QString dbf = copyFixture(dir, QStringLiteral("reports"));
    const QString target = dir.filePath(QStringLiteral("reports.") + QLatin1String(c.file));
    c.damage(target);
    XbTable t;
    point(t, dbf);
    try {
        t.open();
        t.setShowDeleted(true);
        for (quint32 n = 1; n <= t.recordCount(); ++n) {
            t.goTo(n);
            t.memo(t.field(QStringLiteral("FNDCMT")));
            t.memo(t.field(QStringLiteral("ADDPAGES")));
        }
        FAIL() << "no error for " << c.name;
    } catch (const CorvaneError &e) {
        EXPECT_EQ(e.kind(), CorvaneError::FormatError) << qPrintable(e.fullMessage());
        EXPECT_TRUE(e.fileName().endsWith(QLatin1String(c.file))) << qPrintable(e.fullMessage());
        EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart))) << qPrintable(e.fullMessage());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, XbDamage,
    testing::Values(
        DamageCase {"dbf cut inside the header", "dbf", [](const QString &p) { truncateFile(p, 100); },
                    "header"},
        DamageCase {"dbf cut inside the records", "dbf", [](const QString &p) { truncateFile(p, 50000); },
                    "truncated"},
        DamageCase {"dbf unknown version", "dbf", [](const QString &p) { patch(p, 0, "\x07"); }, "version"},
        DamageCase {"dbf field of unknown type", "dbf", [](const QString &p) { patch(p, 32 + 11, "!"); },
                    "type"},
        DamageCase {"dbf record length wrong", "dbf",
                    [](const QString &p) { patch(p, 10, QByteArray("\x05\x00", 2)); }, "record length"},
        DamageCase {"dbf without field end mark", "dbf",
                    [](const QString &p) { patch(p, 8, QByteArray("\x40\x00", 2)); }, "end mark"},
        DamageCase {"fpt block size zero", "fpt", [](const QString &p) { patch(p, 6, QByteArray(2, '\0')); },
                    "block size"},
        DamageCase {"fpt cut", "fpt", [](const QString &p) { truncateFile(p, 4096); }, "memo"},
        DamageCase {"fpt memo length past the end", "fpt",
                    [](const QString &p) {
                        // Record 1's FNDCMT memo is block 16 (64-byte blocks); its
                        // length field.
                        patch(p, 16 * 64 + 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
                    },
                    "past the end"},
        DamageCase {"cdx not a compound index", "cdx", [](const QString &p) { patch(p, 14, "\x20"); },
                    "compound"},
        DamageCase {"cdx cut to nothing", "cdx", [](const QString &p) { truncateFile(p, 700); }, "size"},
        DamageCase {"cdx tag directory points outside", "cdx",
                    [](const QString &p) { patch(p, 0, le32(0x7FFFFE00)); }, "outside"}),
    [](const testing::TestParamInfo<DamageCase> &param) {
        std::string n = param.param.name;
        for (char &ch : n)
            if (!isalnum(uchar(ch)))
                ch = '_';
        return n;
    });

// Damage inside a tag's pages (not its header) is repaired from the data at
// the next open, and the repaired index matches the data.
TEST(XbDamageIndex, DamagedOrLoopedPagesAreRebuilt)
{
    const std::vector<std::function<void(const QString &)>> damages = {
        // A tag's root node with impossible attributes.
        [](const QString &p) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            f.seek(0x600);
            const QByteArray h = f.read(4);
            const quint32 root =
                quint32(uchar(h[0])) | quint32(uchar(h[1])) << 8 | quint32(uchar(h[2])) << 16;
            f.close();
            patch(p, root, QByteArray("\x77\x77", 2));
        },
        // The first leaf of tag REPORTNO (header at 0x600, an interior root)
        // names itself as its right sibling: a walk would never end.
        [](const QString &p) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            auto u32 = [&](qint64 at, bool big) {
                f.seek(at);
                const QByteArray b = f.read(4);
                quint32 v = 0;
                for (int i = 0; i < 4; ++i)
                    v |= quint32(uchar(b[big ? 3 - i : i])) << (8 * i);
                return v;
            };
            const quint32 root = u32(0x600, false);
            const quint32 leaf = u32(root + 12 + 15 + 4, true);
            f.close();
            patch(p, leaf + 8, le32(leaf));
        },
        // The changing mark of a writer that died.
        [](const QString &p) { patch(p, 480, "CPIW"); },
    };
    for (size_t i = 0; i < damages.size(); ++i) {
        QTemporaryDir dir;
        const QString dbf = copyFixture(dir, QStringLiteral("reports"));
        damages[i](dir.filePath(QStringLiteral("reports.cdx")));
        XbTable t;
        point(t, dbf);
        ASSERT_NO_THROW(t.open()) << "case " << i;
        const QStringList problems = t.verify();
        EXPECT_TRUE(problems.isEmpty())
            << "case " << i << ": " << qPrintable(problems.join(QLatin1Char('\n')));
        t.setIndexTag(QStringLiteral("REPORTNO"));
        EXPECT_EQ(walk(t).size(), 559) << "case " << i; // 620 records, 61 deleted
    }
}

// Read as found (as xbtool check does), a leaf chain that loops ends the
// walk with an error instead of running forever.
TEST(XbDamageIndex, LoopedLeafChainStopsAWalk)
{
    QTemporaryDir dir;
    const QString dbf = copyFixture(dir, QStringLiteral("reports"));
    const QString cdx = dir.filePath(QStringLiteral("reports.cdx"));
    QFile f(cdx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto u32 = [&](qint64 at, bool big) {
        f.seek(at);
        const QByteArray b = f.read(4);
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(uchar(b[big ? 3 - i : i])) << (8 * i);
        return v;
    };
    const quint32 root = u32(0x600, false); // tag REPORTNO
    const quint32 firstLeaf = u32(root + 12 + 15 + 4, true);
    const quint32 secondLeaf = u32(firstLeaf + 8, false);
    f.close();
    patch(cdx, secondLeaf + 8, le32(firstLeaf)); // second leaf leads back to the first
    XbTable t;
    point(t, dbf);
    t.setIndexCheck(XbTable::KeepIndexAsFound);
    t.open();
    t.setShowDeleted(true);
    t.setIndexTag(QStringLiteral("REPORTNO"));
    try {
        for (int steps = 0; steps < 5000; ++steps) {
            if (steps == 0)
                t.first();
            else
                t.next();
            ASSERT_FALSE(t.isEof()) << "the walk ended without noticing the loop";
        }
        FAIL() << "the walk went on past every record";
    } catch (const CorvaneError &e) {
        EXPECT_EQ(e.kind(), CorvaneError::FormatError);
        EXPECT_TRUE(e.fileName().endsWith(QLatin1String(".cdx")));
    }
    EXPECT_FALSE(t.verify().isEmpty());
}

// An index left behind by another program that changed the data without it
// (fewer keys than records) is found stale and rebuilt.
TEST(XbDamageIndex, StaleIndexIsRebuilt)
{
    QTemporaryDir dir;
    const QString path = createReports(dir);
    QFile::copy(dir.filePath(QStringLiteral("reports.cdx")), dir.filePath(QStringLiteral("old.cdx")));
    {
        XbTable t;
        point(t, path);
        t.open();
        for (int n = 0; n < 30; ++n) {
            t.append();
            t.setText(0, QStringLiteral("K%1").arg(n));
            t.post();
        }
    }
    QFile::remove(dir.filePath(QStringLiteral("reports.cdx")));
    QFile::copy(dir.filePath(QStringLiteral("old.cdx")), dir.filePath(QStringLiteral("reports.cdx")));
    XbTable t;
    point(t, path);
    t.setIndexCheck(XbTable::KeepIndexAsFound);
    t.open();
    EXPECT_FALSE(t.verify().isEmpty()) << "the old index must be seen as not matching";
    t.close();
    t.setIndexCheck(XbTable::RebuildStaleIndex);
    t.open();
    EXPECT_TRUE(t.verify().isEmpty());
    t.setIndexTag(QStringLiteral("REPORTNO"));
    EXPECT_TRUE(t.findKey(QStringLiteral("K17")));
}

} // namespace
