#pragma once

#include <QDialog>

class AppSettings;
class QLineEdit;

/*
    "Tax Rate": the rate of the open report, typed as a fraction (0.0775) or
    a percentage (7.75%).  OK with readable text makes it the rate, also the
    "CurrentTaxRate" setting new reports start with, and accepts; text that
    is not a number is explained and the dialog stays open.
*/
class TFTaxRate : public QDialog
{
    Q_OBJECT
public:
    TFTaxRate(double rate, AppSettings *settings, QWidget *parent = nullptr);

    // The rate after OK (a fraction).
    double rate() const { return m_rate; }

public Q_SLOTS:
    void Btn_OKClick();

private:
    AppSettings *m_settings;
    double m_rate;
    QLineEdit *Edit_TaxRate;
};
