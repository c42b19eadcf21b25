#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Helpers for tests that drive real windows.
namespace WidgetTesting {

// The child of `w` named `name` (a designer-style control name); a missing
// one fails the test and gives null.
template<typename T>
T *child(const QWidget &w, const char *name)
{
    T *widget = w.findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

// The texts a list box shows, top to bottom.
inline QStringList listed(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Types `text` into `widget` as a user would, key by key.
inline void typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

} // namespace WidgetTesting
