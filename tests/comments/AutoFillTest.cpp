// The word AutoPaste completes.

#include "AutoFill.h"

#include <gtest/gtest.h>

TEST(AutoFill, WordAtTheCaret)
{
    struct Case
    {
        const char16_t *text;
        int caret;
        const char16_t *word;
    } cases[] = {
        {u"See roo", 7, u"roo"}, // right after the word
        {u"See roof leaks", 6, u"roof"}, // inside it
        {u"See roof, now", 8, u"roof"}, // the comma ends it
        {u"See ", 4, u""}, // after a blank
        {u"Don't go", 3, u"Don't"}, // the apostrophe belongs
        {u"2x4 studs", 3, u"2x4"},
        {u"snake_case", 10, u"case"}, // the underscore does not
        {u"a\u2610box", 5, u"box"}, // nor a check box
        {u"caf\u00e9 au lait", 4, u"caf\u00e9"},
        {u"", 0, u""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const AutoFill::Span span = AutoFill::wordAt(text, c.caret);
        EXPECT_EQ(text.mid(span.start, span.length), QString::fromUtf16(c.word)) << text.toStdString();
    }
    EXPECT_EQ(AutoFill::selectionKey(QString(60, u'x')).size(), 50);
}
