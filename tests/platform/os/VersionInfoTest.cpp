/*
 * Checks how a VersionInfo made of major, minor, release and build becomes text, whether it counts
 * as a beta, and how two versions compare.
 */
#include "VersionInfo.h"

#include <gtest/gtest.h>

struct VersionCase
{
    VersionInfo version;
    const char *text;
    bool beta;
};

class VersionText : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionText, FollowsTheReleaseLetterRule)
{
    const VersionCase c = GetParam();
    EXPECT_EQ(c.version.versionText(), QLatin1String(c.text));
    EXPECT_EQ(c.version.isBeta(), c.beta);
    EXPECT_EQ(c.version.versionNumber(), QStringLiteral("3.4"));
}

// A positive build makes a beta: the lower-case letter of the release (0 gives a, 1 gives b)
// followed by the build. Otherwise it is a release with a capital letter counting 1 as A, so
// {3,4,1,3} is 3.4.b3, a beta ordered before {3,4,2,0}, 3.4.B.
INSTANTIATE_TEST_SUITE_P(, VersionText,
                         ::testing::Values(VersionCase {{3, 4, 1, 0}, "3.4.A", false},
                                           VersionCase {{3, 4, 1, 3}, "3.4.b3", true},
                                           VersionCase {{3, 4, 0, 12}, "3.4.a12", true},
                                           VersionCase {{3, 4, 2, 0}, "3.4.B", false},
                                           // A version file without a build reads it as -1: a release.
                                           VersionCase {{3, 4, 1, -1}, "3.4.A", false},
                                           VersionCase {{3, 4, 1, -7}, "3.4.A", false}));

// The first number that differs decides; a missing build (-1) is below any.
TEST(VersionInfo, OrdersByMajorMinorReleaseBuild)
{
    EXPECT_LT((VersionInfo {3, 4, 1, 0}), (VersionInfo {3, 4, 1, 2}));
    EXPECT_LT((VersionInfo {3, 4, 1, -1}), (VersionInfo {3, 4, 1, 0}));
    EXPECT_LT((VersionInfo {3, 4, 9, 9}), (VersionInfo {3, 5, 0, 0}));
    EXPECT_GT((VersionInfo {3, 0, 0, 0}), (VersionInfo {2, 9, 9, 9}));
    EXPECT_EQ((VersionInfo {3, 4, 1, 0}), (VersionInfo {3, 4, 1, 0}));
}

TEST(VersionInfo, CurrentComesFromTheBuild)
{
    // Only bounds are checked, since the numbers come from the build.
    const VersionInfo v = VersionInfo::current();
    EXPECT_GE(v.major, 3);
    EXPECT_FALSE(v.versionText().isEmpty());
}
