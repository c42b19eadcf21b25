#pragma once

#include "ContactEditor.h"

class MaskedLineEdit;
class PulldownLists;
class QComboBox;
class QLineEdit;

/*
    "Edit Real Estate Company Database": the companies of DB_Realtors with
    their address, phones and notes.  The postal code's mask follows the
    chosen state (Canadian provinces take the Canadian mask); "New" starts
    in the company's own state.  See ContactEditor for the states and saving.
*/
class TFEditRealtor : public ContactEditor
{
    Q_OBJECT
public:
    // `index`: the entry to select, none when past the list.
    TFEditRealtor(TMData *data, PulldownLists *pulldowns, const QString &companyState, int index,
                  QWidget *parent = nullptr);

protected:
    QString noun() const override { return QStringLiteral("Realtor"); }
    void clearFields() override;
    void setFieldsEnabled(bool enabled) override;
    bool showEntry(const QString &code, RichDocument *notes) override;
    QString saveEntry(const QString &code, RichDocument *notes) override;
    void presetNew() override;
    QWidget *nameEdit() const override;

private:
    void chooseState(const QString &state);
    QString state() const;
    void stateChosen();

    QString m_companyState;
    QLineEdit *Edit_Realtor, *Edit_Address1, *Edit_Address2;
    QComboBox *Combo_City, *Combo_State;
    MaskedLineEdit *MEdit_Zip, *MEdit_Phone, *MEdit_Fax;
};
