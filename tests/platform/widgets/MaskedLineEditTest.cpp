// Masked boxes as the user types into them, and the stored form of their
// values.

#include "MaskedLineEdit.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Phone = QStringLiteral("!\\(999\\)999-9999;1;_");
const QString Zip = QStringLiteral("99999\\-9999;1;_");
const QString Canadian = QStringLiteral("l9l 9l9;1;_");

} // namespace

TEST(MaskedLineEdit, TranslatesTheMask)
{
    EXPECT_EQ(MaskedLineEdit::toInputMask(Phone), QStringLiteral("(000)000-0000;_"));
    EXPECT_EQ(MaskedLineEdit::toInputMask(Zip), QStringLiteral("00000-0000;_"));
    EXPECT_EQ(MaskedLineEdit::toInputMask(Canadian), QStringLiteral("a0a 0a0;_"));
    EXPECT_EQ(MaskedLineEdit::toInputMask(QStringLiteral(">LL0;0;*")), QStringLiteral(">AA9;*"));
    // A literal that Qt would read as a mask character is escaped.
    EXPECT_EQ(MaskedLineEdit::toInputMask(QStringLiteral("\\N99")), QStringLiteral("\\N00;_"));
}

TEST(MaskedLineEdit, StoredFormKeepsLiteralsAndBlanks)
{
    struct Case
    {
        QString mask;
        bool upper;
        QString stored; // what is loaded
        QString typed; // then typed over a cleared box, or empty
        QString expected; // the stored form afterwards
    } cases[] = {
        {Phone, false, QString(), QString(), QStringLiteral("(   )   -    ")},
        {Phone, false, QStringLiteral("(   )   -    "), QString(), QStringLiteral("(   )   -    ")},
        {Phone, false, QStringLiteral("(214)555-1212"), QString(), QStringLiteral("(214)555-1212")},
        {Phone, false, QString(), QStringLiteral("2145551212"), QStringLiteral("(214)555-1212")},
        // A part of a number keeps its places.
        {Phone, false, QStringLiteral("(   )555-1212"), QString(), QStringLiteral("(   )555-1212")},
        {Zip, false, QStringLiteral("75201-    "), QString(), QStringLiteral("75201-    ")},
        {Zip, false, QString(), QStringLiteral("75201"), QStringLiteral("75201-    ")},
        {Canadian, true, QStringLiteral("K1A 0B1"), QString(), QStringLiteral("K1A 0B1")},
        {Canadian, true, QString(), QStringLiteral("k1a0b1"), QStringLiteral("K1A 0B1")},
        // A value that does not fit shows as far as the mask accepts it:
        // digits in the digit places.
        {Canadian, true, QStringLiteral("75201-1234"), QString(), QStringLiteral(" 7  5 2")},
    };
    for (const Case &c : cases) {
        MaskedLineEdit box;
        box.setUpperCase(c.upper);
        box.setEditMask(c.mask);
        box.setStoredText(c.stored);
        if (!c.typed.isEmpty()) {
            box.clear();
            box.setFocus();
            box.home(false);
            QTest::keyClicks(&box, c.typed);
        }
        EXPECT_EQ(box.storedText(), c.expected)
            << qPrintable(c.mask) << " " << qPrintable(c.stored) << " " << qPrintable(c.typed);
    }
}

// Only a change of mask clears the box.
TEST(MaskedLineEdit, SameMaskKeepsTheValue)
{
    MaskedLineEdit box;
    box.setEditMask(Zip);
    box.setStoredText(QStringLiteral("75201-1234"));
    box.setEditMask(Zip);
    EXPECT_EQ(box.storedText(), QStringLiteral("75201-1234"));
    box.setEditMask(Canadian);
    EXPECT_EQ(box.storedText(), QStringLiteral("       "));
}
