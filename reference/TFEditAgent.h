#pragma once

#include "ContactEditor.h"

class MaskedLineEdit;
class QLineEdit;

/*
    "Edit Real Estate Agent Database": the agents of DB_Agents with their
    phones, email and notes.  See ContactEditor for the states and saving.
*/
class TFEditAgent : public ContactEditor
{
    Q_OBJECT
public:
    // `index`: the entry to select, none when past the list.
    TFEditAgent(TMData *data, int index, QWidget *parent = nullptr);

protected:
    QString noun() const override { return QStringLiteral("Agent"); }
    void clearFields() override;
    void setFieldsEnabled(bool enabled) override;
    bool showEntry(const QString &code, RichDocument *notes) override;
    QString saveEntry(const QString &code, RichDocument *notes) override;
    QWidget *nameEdit() const override;

private:
    QLineEdit *Edit_Agent, *Edit_EMail;
    MaskedLineEdit *MEdit_PhoneVoice, *MEdit_PhoneCellular, *MEdit_PhoneFax, *MEdit_PhonePager;
};
