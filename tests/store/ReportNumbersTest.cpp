/*
 * Exercises ReportNumbers: building a report number from a format pattern, a counter, a date and
 * the inspector's initials, always right-justified to a field width; finding the next free
 * automatic number through a caller-supplied "taken" lookup; and sorting a typed number into
 * required, in use, held by a deleted report, or accepted. The lookups are plain lambdas, so no
 * table is opened. Each auto-number search must end even when every candidate is taken.
 */
#include "ReportNumbers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace ReportNumbers;

namespace {

// The initials J, Q, P and the date 2024-03-07 are what the i, y, m and d runs in the formats
// below expand to.
const InspectorNames JohnQPublic {QStringLiteral("John"), QStringLiteral("Q"), QStringLiteral("Public")};
const QDate March7(2024, 3, 7);

struct FormatCase
{
    const char *format;
    int counter;
    InspectorNames names;
    const char *expected; // trimmed
};

} // namespace

class FormatReportNumberCases : public ::testing::TestWithParam<FormatCase>
{
};

// The result is always exactly the requested width, 20, so the check compares it trimmed.
TEST_P(FormatReportNumberCases, BuildsTheNumber)
{
    const FormatCase c = GetParam();
    const QString number = FormatReportNumber(QLatin1String(c.format), c.counter, March7, c.names, 20);
    EXPECT_EQ(number.size(), 20);
    EXPECT_EQ(number.trimmed(), QLatin1String(c.expected));
}

// Traces: "iii" gives JQP and a lone "i" gives the last initial P, so "iiii" gives JQPP. "yyyy"
// gives 2024, "yy" 24, "mm" 03 and "dd" 07, while a surplus letter stays literal ("03m") and
// upper-case letters are literal. "00" pads the counter to two digits but lets 123 through, "#0#"
// pads 5 to 005, and an empty format yields the counter alone. Missing names drop their letter.
INSTANTIATE_TEST_SUITE_P(
    , FormatReportNumberCases,
    ::testing::Values(
        FormatCase {"iiiyyyymmdd-00", 1, JohnQPublic, "JQP20240307-01"},
        FormatCase {"iiiyyyymmdd-00", 123, JohnQPublic, "JQP20240307-123"},
        FormatCase {"", 7, JohnQPublic, "7"}, FormatCase {"i-###", 42, JohnQPublic, "P-042"},
        FormatCase {"iiii", 0, JohnQPublic, "JQPP"}, FormatCase {"mmm", 0, JohnQPublic, "03m"},
        FormatCase {"yyyyy", 0, JohnQPublic, "2024y"}, FormatCase {"yymmdd#0#", 5, JohnQPublic, "240307005"},
        FormatCase {"I-YYYY-MM-dd", 0, JohnQPublic, "I-YYYY-MM-07"},
        FormatCase {"iii-0", 3, {QStringLiteral("john"), QString(), QStringLiteral("public")}, "JP-3"},
        FormatCase {"iii.ii.i-0", 3, {}, "..-3"}, FormatCase {"REPORT", 9, JohnQPublic, "REPORT"}));

TEST(ReportNumbers, PadRightJustifiesAndCuts)
{
    // Shorter numbers are padded on the left, and longer ones keep their leftmost characters.
    EXPECT_EQ(PadReportNumber(QStringLiteral("abc"), 6), QStringLiteral("   abc"));
    EXPECT_EQ(PadReportNumber(QStringLiteral("abcdefgh"), 6), QStringLiteral("abcdef"));
}

// Numbers already taken are skipped; the counter found is reported for the
// settings; a format ending in "#" continues the running count.
TEST(ReportNumbers, NextAutoNumberSkipsTakenNumbers)
{
    // Taken keys are stored padded to the field width because the lookup is called with padded
    // numbers.
    const QSet<QString> taken = {PadReportNumber(QStringLiteral("JQP20240307-01"), 15),
                                 PadReportNumber(QStringLiteral("JQP20240307-02"), 15)};
    auto lookup = [&](const QString &key) { return taken.contains(key); };
    // Starting from counter 0, -01 and -02 are taken, so -03 is returned and counter 3 is
    // reported. On the next date the same saved counter still yields -01.
    AutoNumber n = NextAutoReportNumber(QStringLiteral("iiiyyyymmdd-00"), March7, JohnQPublic, 15, 0, lookup);
    ASSERT_TRUE(n.found);
    EXPECT_EQ(n.number.trimmed(), QStringLiteral("JQP20240307-03"));
    EXPECT_EQ(n.counter, 3);
    n = NextAutoReportNumber(QStringLiteral("iiiyyyymmdd-00"), QDate(2024, 3, 8), JohnQPublic, 15, 3, lookup);
    EXPECT_EQ(n.number.trimmed(), QStringLiteral("JQP20240308-01"));

    // With a "#" format and saved counter 41, the next number uses 42.
    n = NextAutoReportNumber(QStringLiteral("i-###"), March7, JohnQPublic, 15, 41,
                             [](const QString &) { return false; });
    EXPECT_EQ(n.number.trimmed(), QStringLiteral("P-042"));
}

TEST(ReportNumbers, NextAutoNumberFailsWithoutEndlessSearch)
{
    // Every lookup reports the number as taken, so only the stopping rules can end these searches.
    auto everything = [](const QString &) { return true; };
    // No counter: the retry gives the same number.
    EXPECT_FALSE(
        NextAutoReportNumber(QStringLiteral("REPORT"), March7, JohnQPublic, 15, 0, everything).found);
    // The counter outgrows the field: cut numbers would repeat.
    EXPECT_FALSE(NextAutoReportNumber(QStringLiteral("AB-00"), March7, JohnQPublic, 5, 0, everything).found);
    // Empty format: nothing, and not a failure the caller reports.
    const AutoNumber none = NextAutoReportNumber(QString(), March7, JohnQPublic, 15, 0, everything);
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.number.isEmpty());
}

// Typed numbers are told apart from live and deleted reports by the two
// look-ups, whatever the case typed.
TEST(ReportNumbers, CheckNewReportNumber)
{
    // inIndex finds both reports but seek finds only the live one, so a number that is in the
    // index but cannot be sought belongs to a deleted report. Typed input is trimmed and matched
    // regardless of case. Only blanks means a number is required, and an accepted number is stored
    // padded.
    const QString live = PadReportNumber(QStringLiteral("ABC"), 15);
    const QString deleted = PadReportNumber(QStringLiteral("OLD-1"), 15);
    auto inIndex = [&](const QString &key) { return key == live || key == deleted; };
    auto seek = [&](const QString &key) { return key == live; };
    QString stored;
    EXPECT_EQ(CheckNewReportNumber(QStringLiteral("   "), 15, inIndex, seek, &stored), NumberRequired);
    EXPECT_EQ(CheckNewReportNumber(QStringLiteral("abc"), 15, inIndex, seek, &stored), NumberInUse);
    EXPECT_EQ(CheckNewReportNumber(QStringLiteral("old-1 "), 15, inIndex, seek, &stored),
              NumberHeldByDeletedReport);
    EXPECT_EQ(CheckNewReportNumber(QStringLiteral(" new-7  "), 15, inIndex, seek, &stored), NumberAccepted);
    EXPECT_EQ(stored, PadReportNumber(QStringLiteral("new-7"), 15));
    // The messages point the user to the Database Manager and to widening the format with more
    // zeros or #'s.
    EXPECT_TRUE(
        checkMessage(NumberHeldByDeletedReport).contains(QStringLiteral("(see \"File > Database Manager")));
    EXPECT_TRUE(autoNumberFailedMessage(QStringLiteral("REPORT"), CloneReportDialog)
                    .contains(QStringLiteral("additional zeros or #'s")));
}
