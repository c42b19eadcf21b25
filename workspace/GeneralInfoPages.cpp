/*
 * Builds and runs the client details and property location pages of a report's general
 * information: two hidden scroll boxes holding a grid of line edits, city and state combo boxes,
 * masked postal and phone edits, and a rich-text notes editor each. LoadClientPage and
 * LoadPropertyPage copy the first record of the session's working table into the widgets, and
 * StoreClientPage and StorePropertyPage write them back inside one record edit. The shared
 * m_loading flag is held true while widgets are filled by code, so the change handlers only react
 * to the user. When the "same location" box is checked, each client address edit is copied into
 * the disabled property fields. Leaving a city box with an unknown city offers to add it to the
 * city pulldown list.
 */
#include "GeneralInfoPages.h"

#include "CorvaneError.h"
#include "MaskedLineEdit.h"
#include "MessageService.h"
#include "PulldownLists.h"
#include "ReportCatalogue.h"
#include "ReportSession.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "RichTextPart.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollArea>

using namespace GeneralInfo;

namespace {

// Asked by cityLeft when a city typed into either city box is not yet in the city pulldown list.
const QString CityQuestion =
    QStringLiteral("The city entered is not currently in the database.  Do you want to add it now?");

// Aligned right and to the top so that a label spanning several rows, such as the address label
// beside both address lines, sits level with the first of them.
QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}

} // namespace

// Both pages are built at once, so every widget pointer is set before any load, store or handler
// can run.
GeneralInfoPages::GeneralInfoPages(ReportSession *session, TMData *data, PulldownLists *pulldowns,
                                   QWidget *parent)
    : QObject(parent)
    , m_session(session)
    , m_data(data)
    , m_pulldowns(pulldowns)
{
    buildClientPage();
    buildPropertyPage();
}

GeneralInfoPages::~GeneralInfoPages()
{
    // The editors go with the boxes; let them drop their documents first.
    if (m_clientNotesEdit)
        m_clientNotesEdit->setRichDocument(nullptr);
    if (m_propertyNotesEdit)
        m_propertyNotesEdit->setRichDocument(nullptr);
}

// --- building ------------------------------------------------------------------

QScrollArea *GeneralInfoPages::scrollBox(const QString &name, QWidget *page)
{
    // The box is parented to this object's parent widget, or to nothing if that parent is not a
    // widget; it stays hidden until a caller shows it, and it resizes the page to fill the box.
    auto *box = new QScrollArea(qobject_cast<QWidget *>(parent()));
    box->setObjectName(name);
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidget(page);
    box->hide();
    return box;
}

QLineEdit *GeneralInfoPages::lineEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Editable so any city can be typed, but NoInsert keeps Enter from adding the typed text to the
// list; only cityLeft adds cities. The event filter is what lets eventFilter see the box lose
// focus.
QComboBox *GeneralInfoPages::cityBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->installEventFilter(this);
    return box;
}

// Starts with no selection, which stateOf reads as an empty state rather than the first code in
// the list.
QComboBox *GeneralInfoPages::stateBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(ReportCatalogue::stateCodes());
    box->setCurrentIndex(-1);
    return box;
}

MaskedLineEdit *GeneralInfoPages::maskedEdit(const char *name, QWidget *parent)
{
    auto *edit = new MaskedLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Address lines, city, state and postal code, the same on both pages;
// `prefix` names the controls ("CD" for the client, "PI" for the property).
void GeneralInfoPages::addAddressRows(QGridLayout *grid, int &row, QWidget *page, const char *prefix,
                                      QLineEdit **address1, QLineEdit **address2, QComboBox **city,
                                      QComboBox **state, MaskedLineEdit **zip)
{
    // Builds an object name from the parts, for example kind "Edit", prefix "CD" and what
    // "Address1" give "Edit_CDAddress1".
    const auto name = [prefix](const char *kind, const char *what) {
        return QByteArray(QByteArray(kind) + '_' + prefix + what);
    };
    grid->addWidget(label(QStringLiteral("Address:"), page), row, 0, 2, 1);
    *address1 = lineEdit(name("Edit", "Address1").constData(), page);
    *address2 = lineEdit(name("Edit", "Address2").constData(), page);
    grid->addWidget(*address1, row++, 1, 1, 3);
    grid->addWidget(*address2, row++, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("City:"), page), row, 0);
    *city = cityBox(name("Combo", "City").constData(), page);
    grid->addWidget(*city, row++, 1);
    grid->addWidget(label(QStringLiteral("State or Province:"), page), row, 0);
    *state = stateBox(name("Combo", "State").constData(), page);
    // The state and the zip share one row, so the row count only advances after the zip is placed,
    // leaving `row` on the line after the address block.
    grid->addWidget(*state, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Zip:"), page), row, 2, Qt::AlignRight);
    *zip = maskedEdit(name("MEdit", "Zip").constData(), page);
    (*zip)->setEditMask(ZipMask);
    grid->addWidget(*zip, row++, 3);
}

// The document belongs to this object while the editor lives in the page; the minimum height and
// the row stretch give the notes whatever vertical space is left over.
RichTextEdit *GeneralInfoPages::addNotesRow(QGridLayout *grid, int row, QWidget *page, const char *name,
                                            RichDocument **document)
{
    grid->addWidget(label(QStringLiteral("Notes:"), page), row, 0);
    *document = new RichDocument(this);
    auto *editor = new RichTextEdit(page);
    editor->setObjectName(QLatin1String(name));
    editor->setRichDocument(*document);
    editor->setMinimumHeight(140);
    grid->addWidget(editor, row, 1, 1, 4);
    grid->setRowStretch(row, 1);
    return editor;
}

void GeneralInfoPages::buildClientPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setColumnStretch(4, 1);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Last"), page), row, 1);
    grid->addWidget(new QLabel(QStringLiteral("First"), page), row, 2);
    grid->addWidget(new QLabel(QStringLiteral("MI"), page), row, 3);
    ++row;
    grid->addWidget(label(QStringLiteral("Client\nName(s):"), page), row, 0, 2, 1);
    m_lastName1 = lineEdit("Edit_CDLName1", page);
    m_firstName1 = lineEdit("Edit_CDFName1", page);
    m_initial1 = lineEdit("Edit_CDMI1", page);
    m_lastName2 = lineEdit("Edit_CDLName2", page);
    m_firstName2 = lineEdit("Edit_CDFName2", page);
    m_initial2 = lineEdit("Edit_CDMI2", page);
    // Each initial takes one character in a box about three 'W' wide. textEdited fires only on
    // user edits, not on setText, so the uppercase rewrite inside the lambda does not call itself
    // again.
    for (QLineEdit *initial : {m_initial1, m_initial2}) {
        initial->setMaxLength(1);
        initial->setFixedWidth(initial->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 3);
        connect(initial, &QLineEdit::textEdited, initial, [initial](const QString &text) {
            // Rewrites the text only when it has a lowercase letter, so uppercase typing is left
            // alone.
            if (text != text.toUpper())
                initial->setText(text.toUpper());
        });
    }
    grid->addWidget(m_lastName1, row, 1);
    grid->addWidget(m_firstName1, row, 2);
    grid->addWidget(m_initial1, row, 3);
    ++row;
    grid->addWidget(m_lastName2, row, 1);
    grid->addWidget(m_firstName2, row, 2);
    grid->addWidget(m_initial2, row, 3);
    ++row;
    grid->addWidget(label(QStringLiteral("Company\nName:"), page), row, 0);
    m_company = lineEdit("Edit_CDCompany", page);
    grid->addWidget(m_company, row, 1, 1, 3);
    ++row;
    addAddressRows(grid, row, page, "CD", &m_address1, &m_address2, &m_city, &m_state, &m_zip);
    // Only the client's zip is forced to uppercase; the property zip keeps its typed case.
    m_zip->setUpperCase(true);
    grid->addWidget(label(QStringLiteral("Phone(s):"), page), row, 0);
    const char *phoneNames[] = {"MEdit_CDPhoneDay", "MEdit_CDPhoneEvening", "MEdit_CDPhoneCellular",
                                "MEdit_CDPhonePager", "MEdit_CDPhoneFax"};
    const char *phoneLabels[] = {"Day", "Evening", "Cellular", "Pager", "Fax"};
    auto *phones = new QGridLayout;
    // The name and label arrays run in the same order as m_phones, which clientValues and
    // setClientValues read as day, evening, cellular, pager and fax.
    for (int i = 0; i < 5; ++i) {
        m_phones[i] = maskedEdit(phoneNames[i], page);
        m_phones[i]->setEditMask(PhoneMask);
        phones->addWidget(new QLabel(QLatin1String(phoneLabels[i]), page), 0, i);
        phones->addWidget(m_phones[i], 1, i);
    }
    grid->addLayout(phones, row, 1, 1, 4);
    ++row;
    grid->addWidget(label(QStringLiteral("Email:"), page), row, 0);
    m_email = lineEdit("Edit_CDEmail", page);
    grid->addWidget(m_email, row, 1, 1, 3);
    ++row;
    m_clientNotesEdit = addNotesRow(grid, row, page, "Memo_CDNotes", &m_clientNotes);
    m_clientBox = scrollBox(QStringLiteral("ScrollBox_GIClientDetails"), page);

    // The names and the company all go to clientNameChanged, which rebuilds the client header as
    // well as marking the report modified.
    for (QLineEdit *name :
         {m_lastName1, m_firstName1, m_initial1, m_lastName2, m_firstName2, m_initial2, m_company})
        connect(name, &QLineEdit::textChanged, this, &GeneralInfoPages::clientNameChanged);
    connect(m_address1, &QLineEdit::textChanged, this, &GeneralInfoPages::clientAddressChanged);
    connect(m_address2, &QLineEdit::textChanged, this, &GeneralInfoPages::clientAddress2Changed);
    // editTextChanged fires on typing as well as on choosing from the list, so a typed city is
    // mirrored at once.
    connect(m_city, &QComboBox::editTextChanged, this, &GeneralInfoPages::clientCityChanged);
    connect(m_state, &QComboBox::currentIndexChanged, this, &GeneralInfoPages::clientStateChanged);
    connect(m_zip, &QLineEdit::textChanged, this, &GeneralInfoPages::clientZipChanged);
    for (MaskedLineEdit *phone : m_phones)
        connect(phone, &QLineEdit::textChanged, this, &GeneralInfoPages::changed);
    connect(m_email, &QLineEdit::textChanged, this, &GeneralInfoPages::changed);
    // Only the change to modified counts; the setModified(false) made after loading the notes is
    // ignored here.
    connect(m_clientNotesEdit, &RichTextEdit::modifiedChanged, this, [this](bool modified) {
        if (modified)
            changed();
    });
}

// The property page has the same-location box above the same address block and a notes row, with
// no name, phone or email rows.
void GeneralInfoPages::buildPropertyPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setColumnStretch(4, 1);
    int row = 0;
    m_sameLocation = new QCheckBox(QStringLiteral("Location is same as Client's address"), page);
    m_sameLocation->setObjectName(QStringLiteral("CBox_PILocation"));
    grid->addWidget(m_sameLocation, row, 1, 1, 3);
    ++row;
    addAddressRows(grid, row, page, "PI", &m_pAddress1, &m_pAddress2, &m_pCity, &m_pState, &m_pZip);
    m_propertyNotesEdit = addNotesRow(grid, row, page, "Memo_PINotes", &m_propertyNotes);
    m_propertyBox = scrollBox(QStringLiteral("ScrollBox_GIProperty"), page);

    // clicked fires only for the user, so the setChecked made in LoadPropertyPage does not run
    // locationSameClicked.
    connect(m_sameLocation, &QCheckBox::clicked, this, &GeneralInfoPages::locationSameClicked);
    // Address lines and city change the property header and layout through propertyAddressChanged;
    // the zip only marks the report modified.
    connect(m_pAddress1, &QLineEdit::textChanged, this, &GeneralInfoPages::propertyAddressChanged);
    connect(m_pAddress2, &QLineEdit::textChanged, this, &GeneralInfoPages::propertyAddressChanged);
    connect(m_pCity, &QComboBox::editTextChanged, this, &GeneralInfoPages::propertyAddressChanged);
    connect(m_pState, &QComboBox::currentIndexChanged, this, &GeneralInfoPages::propertyStateChanged);
    connect(m_pZip, &QLineEdit::textChanged, this, &GeneralInfoPages::changed);
    connect(m_propertyNotesEdit, &RichTextEdit::modifiedChanged, this, [this](bool modified) {
        if (modified)
            changed();
    });
}

void GeneralInfoPages::focusClientPage()
{
    // The box is disabled while the report is locked, and then focus is left where it is.
    if (m_clientBox->isEnabled())
        m_lastName1->setFocus();
}

void GeneralInfoPages::refreshCities()
{
    // Cities are sorted without regard to case. Clearing a box also drops its edit text, so each
    // box's text is saved and put back, with m_loading held so these edits neither mark the report
    // modified nor get mirrored.
    QStringList cities = m_pulldowns->items(PulldownLists::Cities);
    cities.sort(Qt::CaseInsensitive);
    const QScopedValueRollback<bool> loading(m_loading, true);
    for (QComboBox *box : {m_city, m_pCity}) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(cities);
        box->setEditText(text);
    }
}

// --- values ----------------------------------------------------------------------

ClientPage GeneralInfoPages::clientValues() const
{
    // Values come straight from the widgets; the masked edits give their stored text rather than
    // the text shown with the mask.
    ClientPage p;
    p.lastName1 = m_lastName1->text();
    p.firstName1 = m_firstName1->text();
    p.middleInitial1 = m_initial1->text();
    p.lastName2 = m_lastName2->text();
    p.firstName2 = m_firstName2->text();
    p.middleInitial2 = m_initial2->text();
    p.company = m_company->text();
    p.address1 = m_address1->text();
    p.address2 = m_address2->text();
    p.city = m_city->currentText();
    p.state = stateOf(m_state);
    p.zip = m_zip->storedText();
    p.phoneDay = m_phones[0]->storedText();
    p.phoneEvening = m_phones[1]->storedText();
    p.phoneCellular = m_phones[2]->storedText();
    p.phonePager = m_phones[3]->storedText();
    p.phoneFax = m_phones[4]->storedText();
    p.email = m_email->text();
    return p;
}

PropertyPage GeneralInfoPages::propertyValues() const
{
    PropertyPage p;
    p.address1 = m_pAddress1->text();
    p.address2 = m_pAddress2->text();
    p.city = m_pCity->currentText();
    p.state = stateOf(m_pState);
    p.zip = m_pZip->storedText();
    return p;
}

bool GeneralInfoPages::clientHasContent() const
{
    // Both content checks pass whether the notes document is empty alongside the field values.
    return hasContent(clientValues(), m_clientNotes->isEmpty());
}

bool GeneralInfoPages::propertyHasContent() const
{
    return hasContent(propertyValues(), m_propertyNotes->isEmpty());
}

void GeneralInfoPages::setState(QComboBox *box, const QString &state)
{
    // findText gives -1 for a state not in the list, which leaves the box with no selection.
    box->setCurrentIndex(box->findText(state));
}

QString GeneralInfoPages::stateOf(const QComboBox *box)
{
    // With no selection this gives an empty string, not whatever text the box last had.
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

void GeneralInfoPages::setPostalMask(MaskedLineEdit *box, const QString &state)
{
    // The box is cleared only when its mask actually changes.
    box->setEditMask(postalCodeMask(state));
}

void GeneralInfoPages::setClientValues(const ClientPage &p)
{
    m_lastName1->setText(p.lastName1);
    m_firstName1->setText(p.firstName1);
    m_initial1->setText(p.middleInitial1);
    m_lastName2->setText(p.lastName2);
    m_firstName2->setText(p.firstName2);
    m_initial2->setText(p.middleInitial2);
    m_company->setText(p.company);
    m_address1->setText(p.address1);
    m_address2->setText(p.address2);
    m_city->setEditText(p.city);
    // The state first: its mask would clear a postal code set before it.
    setState(m_state, p.state);
    setPostalMask(m_zip, p.state);
    m_zip->setStoredText(p.zip);
    // Pointers to the record's phone fields in the same order as m_phones.
    const QString *phones[] = {&p.phoneDay, &p.phoneEvening, &p.phoneCellular, &p.phonePager, &p.phoneFax};
    for (int i = 0; i < 5; ++i)
        m_phones[i]->setStoredText(*phones[i]);
    m_email->setText(p.email);
}

void GeneralInfoPages::setPropertyValues(const PropertyPage &p)
{
    m_pAddress1->setText(p.address1);
    m_pAddress2->setText(p.address2);
    m_pCity->setEditText(p.city);
    // As on the client page, the state and its mask go before the zip so that the mask does not
    // clear it.
    setState(m_pState, p.state);
    setPostalMask(m_pZip, p.state);
    m_pZip->setStoredText(p.zip);
}

void GeneralInfoPages::setPropertyEditable(bool editable)
{
    // The same-location box and the notes editor stay enabled; only the address block is switched.
    for (QWidget *w : std::initializer_list<QWidget *> {m_pAddress1, m_pAddress2, m_pCity, m_pState, m_pZip})
        w->setEnabled(editable);
}

// --- load and store ----------------------------------------------------------------

void GeneralInfoPages::LoadClientPage()
{
    // Holds m_loading for the whole read so that filling the widgets marks nothing modified. Field
    // lengths are limited from the working table before values are set. A table with no record
    // fills the page with defaults and empty notes, and the notes editor is then marked
    // unmodified.
    XbTable &work = m_session->work();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        try {
            work.first();
            const ClientLimits limits = clientLimits(work);
            for (QLineEdit *name : {m_lastName1, m_firstName1, m_lastName2, m_firstName2})
                name->setMaxLength(limits.name);
            m_company->setMaxLength(limits.company);
            m_address1->setMaxLength(limits.address1);
            m_address2->setMaxLength(limits.address2);
            m_city->lineEdit()->setMaxLength(limits.city);
            m_email->setMaxLength(limits.email);
            setClientValues(work.isEof() ? ClientPage() : loadClientPage(work));
            if (work.isEof())
                m_clientNotes->clear();
            else
                TMData::LoadRichText(m_clientNotes, work, QStringLiteral("CNotes"));
            m_clientNotesEdit->setModified(false);
        } catch (const CorvaneError &e) {
            MessageService::error(
                m_clientBox, QStringLiteral("The client details could not be read.\n\n") + e.fullMessage());
        }
        // The page counts as loaded even when reading failed, and it is marked before the property
        // check below so that LoadPropertyPage sees it loaded and does not call back here.
        m_session->setPageLoaded(ReportSession::ClientDetailsPage, true);
    }
    // Emitted after m_loading is restored, from the values now in the widgets.
    Q_EMIT contentChanged(ReportSession::ClientDetailsPage, clientHasContent());
    if (!m_session->isPageLoaded(ReportSession::PropertyLocationPage))
        LoadPropertyPage();
    // Editing is allowed only while the session is not locked.
    m_clientBox->setEnabled(!m_session->isLocked());
}

void GeneralInfoPages::LoadPropertyPage()
{
    // Reads the property fields and notes under m_loading, as LoadClientPage does, and clears the
    // notes when the table has no record.
    XbTable &work = m_session->work();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        try {
            work.first();
            const PropertyLimits limits = propertyLimits(work);
            m_pAddress1->setMaxLength(limits.address1);
            m_pAddress2->setMaxLength(limits.address2);
            m_pCity->lineEdit()->setMaxLength(limits.city);
            setPropertyValues(work.isEof() ? PropertyPage() : loadPropertyPage(work));
            if (work.isEof())
                m_propertyNotes->clear();
            else
                TMData::LoadRichText(m_propertyNotes, work, QStringLiteral("PNotes"));
            m_propertyNotesEdit->setModified(false);
        } catch (const CorvaneError &e) {
            MessageService::error(m_propertyBox,
                                  QStringLiteral("The property location could not be read.\n\n")
                                      + e.fullMessage());
        }
    }
    // The client fields must be loaded before the addresses can be compared. If they are not,
    // LoadClientPage runs LoadPropertyPage once more, because this page is not yet marked loaded,
    // and that inner call finishes the load before this one goes on.
    if (!m_session->isPageLoaded(ReportSession::ClientDetailsPage))
        LoadClientPage();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        // The box is checked exactly when the two addresses match, and the property fields are
        // then disabled so they can only follow the client's.
        const bool same = sameAddress(clientValues(), propertyValues());
        m_sameLocation->setChecked(same);
        setPropertyEditable(!same);
    }
    // Marked loaded only after the comparison, so a load begun here can still reach
    // LoadClientPage.
    m_session->setPageLoaded(ReportSession::PropertyLocationPage, true);
    m_propertyBox->setEnabled(!m_session->isLocked());
    Q_EMIT contentChanged(ReportSession::PropertyLocationPage, propertyHasContent());
}

void GeneralInfoPages::StoreClientPage()
{
    // Writes to the first record inside one record edit committed at the end; an error before the
    // commit skips it and is reported in a message box.
    XbTable &work = m_session->work();
    try {
        work.first();
        // With no record nothing is written and no contentChanged is sent.
        if (work.isEof())
            return;
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        storeClientPage(work, clientValues());
        TMData::SaveRichText(m_clientNotes, work, QStringLiteral("CNotes"));
        // While the addresses are tied, the mirrored property fields and property notes are saved
        // in the same record edit.
        if (m_sameLocation->isChecked()) {
            storePropertyPage(work, propertyValues());
            TMData::SaveRichText(m_propertyNotes, work, QStringLiteral("PNotes"));
        }
        record.commit();
    } catch (const CorvaneError &e) {
        MessageService::error(m_clientBox,
                              QStringLiteral("The client details could not be kept.\n\n") + e.fullMessage());
    }
    // Sent after an error too, from whatever the widgets hold.
    Q_EMIT contentChanged(ReportSession::ClientDetailsPage, clientHasContent());
    if (m_sameLocation->isChecked())
        Q_EMIT contentChanged(ReportSession::PropertyLocationPage, propertyHasContent());
}

void GeneralInfoPages::StorePropertyPage()
{
    // Writes only the property fields and notes, in one committed record edit, and reports an
    // error in a message box.
    XbTable &work = m_session->work();
    try {
        work.first();
        if (work.isEof())
            return;
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        storePropertyPage(work, propertyValues());
        TMData::SaveRichText(m_propertyNotes, work, QStringLiteral("PNotes"));
        record.commit();
    } catch (const CorvaneError &e) {
        MessageService::error(
            m_propertyBox, QStringLiteral("The property location could not be kept.\n\n") + e.fullMessage());
    }
    Q_EMIT contentChanged(ReportSession::PropertyLocationPage, propertyHasContent());
}

// --- change handlers -------------------------------------------------------------------

void GeneralInfoPages::changed()
{
    // Shared by fields whose edits need nothing but the modified flag.
    if (!m_loading)
        m_session->SetModified(true);
}

void GeneralInfoPages::clientNameChanged()
{
    if (m_loading)
        return;
    // The header text and hint are built from the names and company and handed to the session.
    const ClientPage p = clientValues();
    ClientNames names;
    names.company = p.company;
    names.firstName1 = p.firstName1;
    names.middleInitial1 = p.middleInitial1;
    names.lastName1 = p.lastName1;
    names.firstName2 = p.firstName2;
    names.middleInitial2 = p.middleInitial2;
    names.lastName2 = p.lastName2;
    const HeaderText header = clientHeader(names);
    m_session->setClientHeader(header.text, header.hint);
    m_session->SetModified(true);
}

void GeneralInfoPages::clientAddressChanged()
{
    if (m_loading)
        return;
    // When the addresses are tied, copying the line starts the property handler, which marks the
    // report modified, so only the other branch marks it here.
    if (m_sameLocation->isChecked())
        m_pAddress1->setText(m_address1->text()); // runs the property handler
    else
        m_session->SetModified(true);
}

void GeneralInfoPages::clientAddress2Changed()
{
    if (m_loading)
        return;
    // The property copy of line two also runs propertyAddressChanged through its own signal.
    if (m_sameLocation->isChecked())
        m_pAddress2->setText(m_address2->text());
    m_session->SetModified(true);
}

void GeneralInfoPages::clientCityChanged()
{
    if (m_loading)
        return;
    // The copied city text updates the property header through the property city's signal.
    if (m_sameLocation->isChecked())
        m_pCity->setEditText(m_city->currentText());
    m_session->SetModified(true);
}

void GeneralInfoPages::clientStateChanged()
{
    if (m_loading)
        return;
    // The client zip's mask follows the client state. Copying the index starts
    // propertyStateChanged, which sets the property mask from the property state.
    setPostalMask(m_zip, stateOf(m_state));
    if (m_sameLocation->isChecked())
        m_pState->setCurrentIndex(m_state->currentIndex()); // runs the property handler
    m_session->SetModified(true);
}

void GeneralInfoPages::clientZipChanged()
{
    if (m_loading)
        return;
    // The stored text is copied so the property zip gets the bare value, not the masked display.
    if (m_sameLocation->isChecked())
        m_pZip->setStoredText(m_zip->storedText());
    m_session->SetModified(true);
}

void GeneralInfoPages::propertyStateChanged()
{
    if (m_loading)
        return;
    // The mask is set before the header and layout are updated, so a zip entered afterwards fits
    // the new state.
    setPostalMask(m_pZip, stateOf(m_pState));
    propertyAddressChanged();
}

void GeneralInfoPages::propertyAddressChanged()
{
    if (m_loading)
        return;
    const QString state = stateOf(m_pState);
    // The header uses the first address line, city and state; the layout depends on the state and
    // the report flags, and layoutChanged lets listeners rebuild with it.
    m_session->setPropertyHeader(propertyPanelText(m_pAddress1->text(), m_pCity->currentText(), state));
    m_session->setLayout(ReportCatalogue::layoutWhileEditing(state, m_session->reportFlags()));
    Q_EMIT layoutChanged();
    m_session->SetModified(true);
}

void GeneralInfoPages::locationSameClicked()
{
    if (m_loading)
        return;
    // Unchecking only unlocks the property fields; they keep the copied address until edited.
    if (!m_sameLocation->isChecked()) {
        setPropertyEditable(true);
        return;
    }
    {
        // Copies under m_loading so each field does not run propertyAddressChanged on its own; the
        // mask is set before the zip so it does not clear the copied value. A single
        // propertyAddressChanged follows.
        const QScopedValueRollback<bool> loading(m_loading, true);
        m_pAddress1->setText(m_address1->text());
        m_pAddress2->setText(m_address2->text());
        m_pCity->setEditText(m_city->currentText());
        m_pState->setCurrentIndex(m_state->currentIndex());
        setPostalMask(m_pZip, stateOf(m_state));
        m_pZip->setStoredText(m_zip->storedText());
    }
    setPropertyEditable(false);
    propertyAddressChanged();
}

bool GeneralInfoPages::eventFilter(QObject *watched, QEvent *event)
{
    // A focus change caused by the combo's own popup opening does not count as leaving the box.
    // The event is always passed on, so the box still gets its focus-out.
    if (event->type() == QEvent::FocusOut && (watched == m_city || watched == m_pCity)) {
        const auto *focus = static_cast<QFocusEvent *>(event);
        if (focus->reason() != Qt::PopupFocusReason)
            cityLeft(static_cast<QComboBox *>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void GeneralInfoPages::cityLeft(QComboBox *box)
{
    // The text is trimmed first; an empty city, or one already listed in any case (for example
    // "springfield" against "Springfield"), asks nothing.
    const QString city = box->currentText().trimmed();
    if (city.isEmpty() || m_pulldowns->containsIgnoringCase(PulldownLists::Cities, city))
        return;
    if (MessageService::show(box, MessageService::Confirmation, CityQuestion,
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return;
    // The city is added through the data object, then both city lists are rebuilt while each keeps
    // its typed text.
    m_pulldowns->add(*m_data, PulldownLists::Cities, city);
    refreshCities();
}
