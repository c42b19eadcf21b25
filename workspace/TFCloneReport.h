#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class ReportCreation;
class Workspace;

/*
    "Clone Report Properties": a new report made from an earlier one, either
    the report selected in the list or one of the ten recent clone sources.
    Only the system pages and the WDI report are copied; client, property,
    fee and realtor data are not.  The number is filled in by automatic
    numbering whenever the date changes, from today's date on opening.  OK
    clones (ReportCreation) and leaves the new number as the session's
    current report number; otherwise the number that was current stays.
*/
class TFCloneReport : public QDialog
{
    Q_OBJECT
public:
    // `sourceNumber`: the report selected in the list, in stored form.
    TFCloneReport(Workspace *workspace, const QString &sourceNumber, QWidget *parent = nullptr);
    ~TFCloneReport() override;

    void accept() override;

private:
    void sourceChoiceChanged();
    void recentSourceChanged();

    Workspace *m_workspace;
    std::unique_ptr<ReportCreation> m_creation;
    QString m_sourceNumber;
    QLineEdit *m_number;
    QDateEdit *m_date;
    QRadioButton *m_previous;
    QComboBox *m_recent;
    QRadioButton *m_selected;
    QLabel *m_selectedPanel;
    QCheckBox *m_convertTo72;
};
