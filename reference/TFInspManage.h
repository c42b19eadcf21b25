#pragma once

#include "Inspectors.h"

#include <QDialog>

class QComboBox;
class QPushButton;

/*
    "Inspector Management": choose the inspector to work as, and add,
    change or delete inspectors.  OK leaves the chosen inspector in
    currentCode(); the caller makes it current.
*/
class TFInspManage : public QDialog
{
    Q_OBJECT
public:
    TFInspManage(Inspectors *inspectors, const QString &currentCode, QWidget *parent = nullptr);

    QString currentCode() const { return m_currentCode; }
    const CurrentInspector &inspector() const { return m_inspector; }

public Q_SLOTS:
    void Combo_InspectorClick(int index);
    void Btn_DetailsClick();
    void Btn_NewClick();
    void Btn_DeleteClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillList();
    void setButtonsEnabled(bool enabled);

    Inspectors *m_inspectors;
    QString m_currentCode;
    CurrentInspector m_inspector;
    QList<Inspectors::Entry> m_entries;
    bool m_filled = false;

    QComboBox *Combo_Inspector;
    QPushButton *Btn_Details, *Btn_New, *Btn_Delete, *Btn_OK, *Btn_Cancel;
};
