#pragma once

#include "Inspectors.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

/*
    "Inspector Details": the names and licence or certification numbers of
    one inspector and of the sponsoring inspector, for a new inspector when
    opened without a code.  OK saves through Inspectors and makes the
    inspector the current one; errors are shown and the dialog stays open.
*/
class TFInspectorInfo : public QDialog
{
    Q_OBJECT
public:
    // `code` empty: a new inspector.  `texasReport`: the open report's form
    // fixes the certification flags, so the choices here are not stored.
    TFInspectorInfo(Inspectors *inspectors, const QString &code, bool texasReport, QWidget *parent = nullptr);

    // After OK: the inspector's code and values.
    QString code() const { return m_code; }
    const CurrentInspector &inspector() const { return m_inspector; }

public Q_SLOTS:
    void Btn_OKClick();

private:
    QLineEdit *addEdit(const QString &name, int maxLength);

    Inspectors *m_inspectors;
    QString m_code;
    bool m_texasReport;
    CurrentInspector m_inspector;

    QLineEdit *Edit_IFirstName, *Edit_IMI, *Edit_ILastName, *Edit_IStateLic, *Edit_WDI_IStateLic;
    QRadioButton *RBtn_PILic, *RBtn_PICert, *RBtn_WDILic, *RBtn_WDICert;
    QLineEdit *Edit_SFirstName, *Edit_SMI, *Edit_SLastName, *Edit_SStateLic, *Edit_WDI_SStateLic;
    QRadioButton *RBtn_SPILic, *RBtn_SPICert, *RBtn_SWDILic, *RBtn_SWDICert;
};
