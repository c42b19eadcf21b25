#pragma once

#include <QDialog>

class QCheckBox;

/*
    "Report Locked": tells the user why the report just opened takes no
    changes, and offers not to say so again.
*/
class TFReportLockedPrompt : public QDialog
{
    Q_OBJECT
public:
    TFReportLockedPrompt(const QString &reportNumber, QWidget *parent = nullptr);

    // Whether "Don't show this message again" was checked when OK closed it.
    bool neverAgain() const;

    static const QString Explanation;

private:
    QCheckBox *m_neverAgain;
};
