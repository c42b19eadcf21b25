#pragma once

#include <QDialog>

class QTimer;

/*
    The welcome window shown while the program starts.

    It closes on its own timer, and only once the main window has finished
    loading (setMayClose()) and one more full interval has passed, so it is
    never a flash.  It deletes itself when it closes.  A dialog that start-up
    shows (the inspector choice, a question) would sit behind a window that
    stays on top, so the splash steps aside as soon as one appears.
*/
class TFSplash : public QDialog
{
    Q_OBJECT
public:
    static constexpr int Interval = 2500; // milliseconds

    // `interval` is the timer's; tests shorten it.
    explicit TFSplash(QWidget *parent = nullptr, int interval = Interval);

    bool mayClose() const { return m_mayClose; }

public Q_SLOTS:
    void setMayClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Timer1Timer();

    QTimer *m_timer1;
    bool m_mayClose = false;
    int m_timerTag = 0;
};
