#pragma once

#include <QDialog>

#include <memory>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ReportCreation;
class Workspace;

/*
    "New Report Properties": the number, date, layout and starting flags of
    a blank report.  The number is filled in by automatic numbering whenever
    the date changes, from today's date on opening.  OK creates the report
    (ReportCreation) and leaves its number as the session's current report
    number; a refused number or a failure keeps the dialog open and the
    number that was current.
*/
class TFNewReport : public QDialog
{
    Q_OBJECT
public:
    TFNewReport(Workspace *workspace, QWidget *parent = nullptr);
    ~TFNewReport() override;

    void accept() override;

private:
    Workspace *m_workspace;
    std::unique_ptr<ReportCreation> m_creation;
    QLineEdit *m_number;
    QDateEdit *m_date;
    QRadioButton *m_view72;
    QRadioButton *m_view7A1;
    QRadioButton *m_viewLegacy;
    QRadioButton *m_allNotPresent;
    QRadioButton *m_clearAll;
    QRadioButton *m_preCheck;
};
