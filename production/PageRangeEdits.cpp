/*
 * Manages a From/To pair of line edits that belong to the dialog and are watched through this
 * object's event filter. Leaving a box checks its value with PageRangeRules and shows any warning
 * through MessageService. m_checking stops the focus changes those warnings cause from starting
 * another check.
 */
#include "PageRangeEdits.h"

#include "MessageService.h"
#include "PrintPlan.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

PageRangeEdits::PageRangeEdits(int totalPages, KeyFilter filter, QWidget *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_from(new QLineEdit(QStringLiteral("1"), dialog))
    , m_to(new QLineEdit(QString::number(totalPages), dialog))
    , m_total(totalPages)
    , m_filter(filter)
{
    m_from->setObjectName(QStringLiteral("Edit_From"));
    m_to->setObjectName(QStringLiteral("Edit_To"));
    for (QLineEdit *edit : {m_from, m_to}) {
        // A two-character limit caps typed values at 99 in the digits-only variant.
        if (filter == DigitsOnly)
            edit->setMaxLength(2);
        // Boxes start disabled; the owner has to enable them, for instance when its page-range
        // choice is picked.
        edit->setEnabled(false);
        edit->installEventFilter(this);
    }
}

void PageRangeEdits::setTotalPages(int totalPages)
{
    m_total = totalPages;
    m_from->setText(QStringLiteral("1"));
    m_to->setText(QString::number(totalPages));
}

void PageRangeEdits::setEnabled(bool enabled)
{
    m_from->setEnabled(enabled);
    m_to->setEnabled(enabled);
}

int PageRangeEdits::from() const
{
    // toInt gives 0 for empty or non-numeric text.
    return m_from->text().toInt();
}

int PageRangeEdits::to() const
{
    return m_to->text().toInt();
}

bool PageRangeEdits::check()
{
    m_checking = true;
    // From is checked first and may raise To, so To is judged against the corrected value; a
    // failed From skips To entirely.
    const bool good = checkFrom() && checkTo();
    m_checking = false;
    return good;
}

bool PageRangeEdits::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_from && watched != m_to)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && m_filter == DigitsOnly) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Only printable non-digit characters are swallowed. Keys with no text, or with a control
        // character below 32 such as Backspace, still reach the box.
        if (!text.isEmpty() && text.at(0).unicode() >= 32 && !text.at(0).isDigit()) {
            QApplication::beep();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !m_checking && m_dialog->isVisible()) {
        // A warning takes the focus itself: check once per leaving.
        m_checking = true;
        const bool good = watched == m_from ? checkFrom() : checkTo();
        m_checking = false;
        if (!good) {
            auto *edit = static_cast<QLineEdit *>(watched);
            // Refocusing is queued until the current focus change has finished; a direct setFocus
            // here would be overridden by the move in progress.
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PageRangeEdits::checkFrom()
{
    const QString problem = PageRangeRules::fromProblem(from(), m_total);
    if (!problem.isEmpty()) {
        MessageService::show(m_dialog, MessageService::Warning, problem);
        return false;
    }
    // Example: From 5 and To 3 makes To read 5.
    if (to() < from())
        m_to->setText(m_from->text());
    return true;
}

bool PageRangeEdits::checkTo()
{
    const QString problem = PageRangeRules::toProblem(from(), to(), m_total);
    if (!problem.isEmpty()) {
        MessageService::show(m_dialog, MessageService::Warning, problem);
        return false;
    }
    return true;
}
