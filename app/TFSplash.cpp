/*
 * A frameless, always-on-top welcome dialog that paints its own picture and text and removes
 * itself without being told to. The constructor prepares a timer and installs an application-wide
 * event filter. showEvent places the window and starts the timer. Each tick of the timer goes to
 * Timer1Timer, which does nothing until setMayClose has been called and then closes the dialog one
 * tick later. Independently, eventFilter closes the dialog as soon as any other modal top-level
 * dialog is shown.
 */
#include "TFSplash.h"

#include "VersionInfo.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

TFSplash::TFSplash(QWidget *parent, int interval)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("FSplash"));
    setWindowTitle(QStringLiteral("Welcome to CorvanePI"));
    // Closing also deletes the object, so anyone holding a pointer to it must guard it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(440, 260);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(interval);
    connect(m_timer1, &QTimer::timeout, this, &TFSplash::Timer1Timer);
    // Filtering on the application object lets eventFilter see the Show event of every dialog, not
    // only of this dialog's children.
    qApp->installEventFilter(this);
}

bool TFSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched != this) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        // Only a modal top-level dialog counts, because only that would be hidden behind this
        // always-on-top window.
        if (dialog && dialog->isModal() && dialog->isWindow()) {
            // The filter is removed first so that later dialogs cannot trigger a second close.
            qApp->removeEventFilter(this);
            m_timer1->stop();
            // Queued, so the close runs from the event loop after this filter call has returned,
            // not while the other dialog's Show is being delivered.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFSplash::setMayClose()
{
    m_mayClose = true;
}

void TFSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *s = screen()) {
        const QRect area = s->geometry();
        // The window is centred horizontally and placed a third of the way down. For example, on a
        // 1920 x 1080 screen this window goes to (740, 273).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 3);
    }
    m_timer1->start();
}

// Nothing happens until loading is over; the tick after that marks the
// moment, and the one after closes: at least one full interval later.
void TFSplash::Timer1Timer()
{
    if (!m_mayClose)
        return;
    // m_timerTag is never reset. With a 2500 ms interval and setMayClose at 3.1 s, the tick at 5.0
    // s sets the tag and the tick at 7.5 s closes the window.
    if (m_timerTag == 0) {
        m_timerTag = 1;
        return;
    }
    m_timer1->stop();
    close();
}

void TFSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x79), 2));
    // The rectangle is pulled in so that the 2-pixel pen stays inside the window.
    p.drawRect(rect().adjusted(1, 1, -2, -2));

    // A house with a check mark: the product picture.
    QPainterPath house;
    house.moveTo(40, 120);
    house.lineTo(100, 60);
    house.lineTo(160, 120);
    house.lineTo(145, 120);
    house.lineTo(145, 190);
    house.lineTo(55, 190);
    house.lineTo(55, 120);
    house.closeSubpath();
    p.fillPath(house, QColor(0x1F, 0x4E, 0x79));
    p.setPen(QPen(QColor(0x70, 0xAD, 0x47), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(75, 150), QPointF(95, 170), QPointF(130, 125)}));

    p.setPen(QColor(0x1F, 0x4E, 0x79));
    QFont title = font();
    title.setPointSize(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(180, 70, 250, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CorvanePI"));
    QFont sub = font();
    sub.setPointSize(10);
    p.setFont(sub);
    p.drawText(QRect(180, 110, 250, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Corvane Property Inspection\nVersion ")
                   + VersionInfo::current().versionText());
    p.setPen(Qt::gray);
    p.drawText(QRect(20, 220, 400, 24), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Corvane Computer Solutions, Inc."));
}
