#include "Cp1252.h"

#include <gtest/gtest.h>

// Table bytes must survive a read and a write unchanged, including the five
// bytes Windows-1252 leaves undefined; otherwise a save would corrupt text
// written by other programs.
TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(Cp1252::fromUnicode(Cp1252::toUnicode(all)), all);
}

TEST(Cp1252, MapsTheHighRange)
{
    EXPECT_EQ(Cp1252::toUnicode(QByteArray("\x80\x93\x94\x99\xFE", 5)),
              QString::fromUtf8("\u20AC\u201C\u201D\u2122\u00FE"));
    EXPECT_EQ(Cp1252::fromUnicode(u"\u2014x\u4E2D"), QByteArray("\x97x?"));
    EXPECT_EQ(Cp1252::byteFor(0x4E2D), -1);
}
