#pragma once

#include "InspectionServices.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class TMData;

/*
    "Add/Edit Inspection Service": one service of DB_InspectionServices,
    new when opened without one (it gets the next free code), else the one
    given.  OK writes it and accepts, so the caller reloads its list; a
    service that vanished meanwhile is reported and nothing is written.
    Engine errors are shown and the dialog stays open.
*/
class TFEditInspService : public QDialog
{
    Q_OBJECT
public:
    TFEditInspService(TMData *data, const InspectionServices::Service *service, QWidget *parent = nullptr);

    // The code written by OK.
    QString code() const { return m_service.code; }

public Q_SLOTS:
    void Btn_OKClick();

private:
    TMData *m_data;
    InspectionServices::Service m_service;
    bool m_adding;
    QLineEdit *Edit_InspDesc;
    QDoubleSpinBox *CurrencyEdit_Fee;
    QCheckBox *CBox_Taxable;
};
