#pragma once

#include "ReportNumbers.h"

#include <QObject>

class QDateEdit;
class QFormLayout;
class QLineEdit;
class QWidget;
class ReportCreation;

/*
    The report number and inspection date rows of the new and clone
    dialogs.  The number is filled in by automatic numbering for today's
    date when start() runs and again whenever a complete date is entered.
*/
class ReportNumberFields : public QObject
{
    Q_OBJECT
public:
    ReportNumberFields(ReportCreation *creation, ReportNumbers::AutoNumberDialog dialog,
                       const QString &numberLabel, QFormLayout *form, QWidget *parent);

    QLineEdit *number() const { return m_number; }
    QDateEdit *date() const { return m_date; }

    // Today's date, numbered.
    void start();

private:
    void numberForDate();

    ReportCreation *m_creation;
    ReportNumbers::AutoNumberDialog m_dialog;
    QLineEdit *m_number;
    QDateEdit *m_date;
};
