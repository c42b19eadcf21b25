#pragma once

#include "RealtorRecords.h"

#include <QDialog>
#include <QStringList>

class QGridLayout;
class QListWidget;
class QPushButton;
class RichDocument;
class RichTextEdit;
class TMData;

/*
    What the company and the agent editor share: the list of names in name
    order with its parallel code list, the notes, the New, Save, Delete and
    Close buttons, and the three states

        nothing selected   fields disabled, Delete disabled
        an entry selected  fields enabled, Delete enabled
        a new entry        fields enabled, Delete disabled, no selection

    with Save enabled exactly while there are unsaved edits.  Choosing
    another entry, New and closing first offer to save them.  The clicked
    entry is remembered by its code before that save reloads the list, so
    it is the one shown afterwards wherever the save moved it.  A save that
    fails shows the engine's text and keeps the edits (a close then stays
    open).  The subclass owns the detail fields.  GUI thread.
*/
class ContactEditor : public QDialog
{
    Q_OBJECT
public:
    ~ContactEditor() override;

    // Whether anything was saved or deleted: the caller reloads its lists.
    bool wasChanged() const { return m_changed; }
    // The code of the entry shown, empty for none or a new one.
    QString currentCode() const { return m_code; }

public Q_SLOTS:
    void Btn_NewClick();
    void Btn_SaveClick();
    void Btn_DeleteClick();

protected:
    ContactEditor(TMData *data, RealtorRecords::Kind kind, QWidget *parent);

    // Builds the common part around the subclass's fields (in `fields`)
    // and selects the entry at `index` (none when past the list).
    void finish(QGridLayout *fields, int index);
    // Subclasses connect their fields' change signals here.
    void fieldChanged();

    virtual QString noun() const = 0; // "Realtor" or "Agent"
    virtual void clearFields() = 0;
    virtual void setFieldsEnabled(bool enabled) = 0;
    // Shows the entry; false when it is not in the table.
    virtual bool showEntry(const QString &code, RichDocument *notes) = 0;
    // Writes the fields (a new entry for an empty code); returns the code
    // written, empty when the entry is gone.  Throws CorvaneError.
    virtual QString saveEntry(const QString &code, RichDocument *notes) = 0;
    // "New" starts from these values.
    virtual void presetNew() { }
    virtual QWidget *nameEdit() const = 0;

    // Closing (Close, Escape, the title bar) saves first.
    void reject() override;

    TMData *m_data;
    bool m_loading = false;

private:
    enum Saving {
        AskFirst,
        ByButton,
    };
    enum State {
        NothingSelected,
        EntrySelected,
        NewEntry,
    };
    // False when a save failed (the edits are kept).
    bool savePending(Saving saving);
    void fillList();
    void selectCode(const QString &code);
    void rowChosen(int row);
    void setState(State state);
    QString message(const char *text) const;

    RealtorRecords::Kind m_kind;
    QStringList m_codes;
    QString m_code;
    State m_state = NothingSelected;
    bool m_dirty = false;
    bool m_changed = false;

    QListWidget *m_list = nullptr;
    RichDocument *m_notes = nullptr;
    RichTextEdit *m_notesEdit = nullptr;
    QPushButton *m_new = nullptr, *m_save = nullptr, *m_delete = nullptr, *m_close = nullptr;
};
