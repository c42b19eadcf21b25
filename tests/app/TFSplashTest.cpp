#include "TFSplash.h"

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// The splash must stay while the program loads, however long that takes,
// and then for one more full interval, never closing on the first tick
// after loading finished.
TEST(TFSplash, ClosesOneFullIntervalAfterLoading)
{
    QPointer<TFSplash> splash = new TFSplash(nullptr, 40);
    splash->show();
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Welcome to CorvanePI"));
    auto *timer = splash->findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_TRUE(timer);

    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(1000));
    ASSERT_TRUE(ticks.wait(1000));
    EXPECT_TRUE(splash && splash->isVisible()) << "closed before loading finished";

    splash->setMayClose();
    ASSERT_TRUE(ticks.wait(1000));
    EXPECT_TRUE(splash && splash->isVisible()) << "closed on the first tick after loading";
    for (int i = 0; i < 100 && splash; ++i)
        QTest::qWait(20);
    EXPECT_TRUE(splash.isNull());
}

// A dialog shown during start-up must not end up behind the splash, which
// stays on top: the splash gives way.
TEST(TFSplash, GivesWayToAStartUpDialog)
{
    QPointer<TFSplash> splash = new TFSplash(nullptr, 40);
    splash->show();
    QDialog question;
    question.setModal(true);
    question.show();
    for (int i = 0; i < 50 && splash; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(splash.isNull());
}
