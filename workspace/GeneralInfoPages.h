#pragma once

#include "GeneralInfo.h"

#include <QObject>

class MaskedLineEdit;
class PulldownLists;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QScrollArea;
class QWidget;
class ReportSession;
class RichDocument;
class RichTextEdit;
class TMData;

/*
    The Client Details and Property Location pages: their controls, loaded
    from and stored into the open report's working record, and the change
    handlers that keep the header, the layout and the "same address" box in
    step.

    The two pages depend on each other (loading one loads the other, the
    property may follow the client's address), so one object holds both.
    The rules of names, addresses and stored forms are GeneralInfo's; this
    class binds them to the controls.  While a page loads, no change handler
    marks the report changed.
*/
class GeneralInfoPages : public QObject
{
    Q_OBJECT
public:
    GeneralInfoPages(ReportSession *session, TMData *data, PulldownLists *pulldowns, QWidget *parent);
    ~GeneralInfoPages() override;

    QScrollArea *clientBox() const { return m_clientBox; }
    QScrollArea *propertyBox() const { return m_propertyBox; }

    void LoadClientPage();
    void StoreClientPage();
    void LoadPropertyPage();
    void StorePropertyPage();

    // Puts the caret into the client's last name, for typing at once.
    void focusClientPage();

    // The two notes fields, for the editing commands.
    QList<RichTextEdit *> notesEditors() const { return {m_clientNotesEdit, m_propertyNotesEdit}; }

    // The city lists changed (a city was added elsewhere).
    void refreshCities();

    GeneralInfo::ClientPage clientValues() const;
    GeneralInfo::PropertyPage propertyValues() const;
    bool clientHasContent() const;
    bool propertyHasContent() const;

Q_SIGNALS:
    // A page was loaded or stored: its tree icon follows.
    void contentChanged(int page, bool hasContent);
    // The property's state or address changed the report's layout.
    void layoutChanged();

private:
    void buildClientPage();
    void buildPropertyPage();
    QScrollArea *scrollBox(const QString &name, QWidget *page);
    QLineEdit *lineEdit(const char *name, QWidget *parent);
    QComboBox *cityBox(const char *name, QWidget *parent);
    QComboBox *stateBox(const char *name, QWidget *parent);
    MaskedLineEdit *maskedEdit(const char *name, QWidget *parent);
    void addAddressRows(QGridLayout *grid, int &row, QWidget *page, const char *prefix, QLineEdit **address1,
                        QLineEdit **address2, QComboBox **city, QComboBox **state, MaskedLineEdit **zip);
    RichTextEdit *addNotesRow(QGridLayout *grid, int row, QWidget *page, const char *name,
                              RichDocument **document);

    void setClientValues(const GeneralInfo::ClientPage &page);
    void setPropertyValues(const GeneralInfo::PropertyPage &page);
    void setState(QComboBox *box, const QString &state);
    static QString stateOf(const QComboBox *box);
    void setPostalMask(MaskedLineEdit *box, const QString &state);
    void setPropertyEditable(bool editable);

    // Change handlers.
    void changed();
    void clientNameChanged();
    void clientAddressChanged();
    void clientAddress2Changed();
    void clientCityChanged();
    void clientStateChanged();
    void clientZipChanged();
    void propertyStateChanged();
    void propertyAddressChanged();
    void locationSameClicked();
    void cityLeft(QComboBox *box);
    bool eventFilter(QObject *watched, QEvent *event) override;

    ReportSession *m_session;
    TMData *m_data;
    PulldownLists *m_pulldowns;
    bool m_loading = false;

    QScrollArea *m_clientBox = nullptr;
    QScrollArea *m_propertyBox = nullptr;

    QLineEdit *m_lastName1 = nullptr, *m_firstName1 = nullptr, *m_initial1 = nullptr;
    QLineEdit *m_lastName2 = nullptr, *m_firstName2 = nullptr, *m_initial2 = nullptr;
    QLineEdit *m_company = nullptr, *m_address1 = nullptr, *m_address2 = nullptr, *m_email = nullptr;
    QComboBox *m_city = nullptr, *m_state = nullptr;
    MaskedLineEdit *m_zip = nullptr;
    MaskedLineEdit *m_phones[5] = {};
    RichDocument *m_clientNotes = nullptr;
    RichTextEdit *m_clientNotesEdit = nullptr;

    QCheckBox *m_sameLocation = nullptr;
    QLineEdit *m_pAddress1 = nullptr, *m_pAddress2 = nullptr;
    QComboBox *m_pCity = nullptr, *m_pState = nullptr;
    MaskedLineEdit *m_pZip = nullptr;
    RichDocument *m_propertyNotes = nullptr;
    RichTextEdit *m_propertyNotesEdit = nullptr;
};
