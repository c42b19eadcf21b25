/*
 * Builds the report number line edit and the inspection date edit as two rows of the caller's
 * form, and keeps the number filled in by automatic numbering. start() connects the date's change
 * signal, sets today's date without that signal firing, then numbers once itself. After that, each
 * committed date change asks ReportCreation for the number again.
 */
#include "ReportNumberFields.h"

#include "ReportCreation.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

ReportNumberFields::ReportNumberFields(ReportCreation *creation, ReportNumbers::AutoNumberDialog dialog,
                                       const QString &numberLabel, QFormLayout *form, QWidget *parent)
    : QObject(parent)
    , m_creation(creation)
    , m_dialog(dialog)
    , m_number(new QLineEdit(parent))
    , m_date(new QDateEdit(parent))
{
    m_number->setObjectName(QStringLiteral("Edit_ReportNo"));
    m_number->setMaxLength(creation->numberWidth());
    form->addRow(numberLabel, m_number);
    m_date->setObjectName(QStringLiteral("DateEdit_InspDate"));
    m_date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    m_date->setCalendarPopup(true);
    // A date typed digit by digit is numbered once, when it is complete.
    m_date->setKeyboardTracking(false);
    form->addRow(QStringLiteral("Inspection Date:"), m_date);
}

void ReportNumberFields::start()
{
    // UniqueConnection lets start() run more than once without numbering twice for each date
    // change.
    connect(m_date, &QDateEdit::dateChanged, this, &ReportNumberFields::numberForDate, Qt::UniqueConnection);
    {
        const QSignalBlocker quiet(m_date);
        m_date->setDate(QDate::currentDate());
    }
    numberForDate();
}

void ReportNumberFields::numberForDate()
{
    const ReportCreation::AutoNumber number = m_creation->nextAutoNumber(m_date->date(), m_dialog);
    // With automatic numbering off, whatever the user typed is left alone.
    if (number.enabled)
        m_number->setText(number.number.trimmed());
}
