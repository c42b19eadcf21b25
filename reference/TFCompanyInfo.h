#pragma once

#include <QDialog>

class AppSettings;
class MaskedLineEdit;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
struct CompanyInformation;

/*
    "Company Information": the letterheads of the property inspection
    company (Tab_PI) and of the WDI company (Tab_WDI), read from and stored
    through AppSettings.  Each tab's postal code takes the mask of its own
    tab's state; the property inspection postal code turns letters to upper
    case, the WDI one keeps them as typed.  OK stores and closes (values
    the settings store refuses are kept for the run and the user is told);
    Cancel stores nothing.

    Help opens the user's guide at CompanyForm::HelpTopic.
*/
class TFCompanyInfo : public QDialog
{
    Q_OBJECT
public:
    TFCompanyInfo(AppSettings *settings, QWidget *parent = nullptr);

public Q_SLOTS:
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Tab
    {
        QLineEdit *company, *address1, *address2, *city, *email;
        QComboBox *state;
        MaskedLineEdit *zipCode, *voice, *fax;
    };
    QWidget *buildTab(const char *prefix, const QString &nameLabel, Tab *tab);
    void FormShow();
    static void load(Tab &tab, const CompanyInformation &values);
    static CompanyInformation typed(const Tab &tab);
    static void stateChanged(Tab &tab);

    AppSettings *m_settings;
    bool m_shown = false;
    QTabWidget *PageControl1;
    Tab m_pi {}, m_wdi {};
    QPushButton *Btn_Help;
};
