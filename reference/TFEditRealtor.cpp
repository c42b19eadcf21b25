/*
 * Editor for real estate companies that plugs into ContactEditor through its overrides.
 * clearFields, setFieldsEnabled, showEntry, saveEntry and presetNew move one
 * RealtorRecords::Realtor between the database and the widgets. Every edit reports each change
 * through fieldChanged. The state combo drives the zip mask: chooseState sets the state and then
 * the mask, in that order, and stateChosen reapplies the mask when the user picks a state, except
 * while m_loading is set. New entries start in the company's own state, which is trimmed once at
 * construction.
 */
#include "TFEditRealtor.h"

#include "GeneralInfo.h"
#include "MaskedLineEdit.h"
#include "PulldownLists.h"
#include "ReportCatalogue.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace GeneralInfo;

TFEditRealtor::TFEditRealtor(TMData *data, PulldownLists *pulldowns, const QString &companyState, int index,
                             QWidget *parent)
    : ContactEditor(data, RealtorRecords::RealtorKind, parent)
    , m_companyState(companyState.trimmed())
{
    setObjectName(QStringLiteral("FEditRealtor"));
    setWindowTitle(QStringLiteral("Edit Real Estate Company Database"));
    auto *grid = new QGridLayout;
    // Builds a line edit whose length limit is the width of the named field in the realtor table,
    // and which reports each text change.
    const auto edit = [this](const char *name, const char *field) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(
            RealtorRecords::fieldWidth(*m_data, RealtorRecords::RealtorKind, QLatin1String(field)));
        connect(e, &QLineEdit::textChanged, this, &TFEditRealtor::fieldChanged);
        return e;
    };
    // Masked edits get a mask instead of a field-width limit.
    const auto masked = [this](const char *name, const QString &mask) {
        auto *e = new MaskedLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEditMask(mask);
        connect(e, &QLineEdit::textChanged, this, &TFEditRealtor::fieldChanged);
        return e;
    };
    Edit_Realtor = edit("Edit_Realtor", "Realtor");
    Edit_Address1 = edit("Edit_Address1", "Address1");
    Edit_Address2 = edit("Edit_Address2", "Address2");
    Combo_City = new QComboBox(this);
    Combo_City->setObjectName(QStringLiteral("Combo_City"));
    Combo_City->setEditable(true);
    // NoInsert keeps typed city names out of the pulldown list; the typed text is still read back
    // through currentText in saveEntry.
    Combo_City->setInsertPolicy(QComboBox::NoInsert);
    if (pulldowns) {
        QStringList cities = pulldowns->items(PulldownLists::Cities);
        // pulldowns may be null; the list is then empty and the city is typed in by hand.
        cities.sort(Qt::CaseInsensitive);
        Combo_City->addItems(cities);
    }
    // No city is preselected, so a blank record does not pick up the first city in the list.
    Combo_City->setCurrentIndex(-1);
    Combo_City->lineEdit()->setMaxLength(
        RealtorRecords::fieldWidth(*m_data, RealtorRecords::RealtorKind, QStringLiteral("City")));
    connect(Combo_City, &QComboBox::editTextChanged, this, &TFEditRealtor::fieldChanged);
    Combo_State = new QComboBox(this);
    Combo_State->setObjectName(QStringLiteral("Combo_State"));
    Combo_State->addItems(ReportCatalogue::stateCodes());
    // -1 leaves the state blank until a record or presetNew chooses one; state() returns an empty
    // string while it is blank.
    Combo_State->setCurrentIndex(-1);
    // currentIndexChanged also fires on changes made in code, which is why stateChosen checks
    // m_loading.
    connect(Combo_State, &QComboBox::currentIndexChanged, this, &TFEditRealtor::stateChosen);
    MEdit_Zip = masked("MEdit_Zip", ZipMask);
    MEdit_Zip->setUpperCase(true);
    MEdit_Phone = masked("MEdit_Phone", PhoneMask);
    MEdit_Fax = masked("MEdit_Fax", PhoneMask);

    int row = 0;
    // Each full row spans columns 1 to 3, so it lines up with the State/Zip and Phone/Fax rows
    // below, which split that width into two fields.
    const auto addRow = [&](const QString &text, QWidget *w) {
        grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignRight);
        grid->addWidget(w, row++, 1, 1, 3);
    };
    addRow(QStringLiteral("Company Name:"), Edit_Realtor);
    addRow(QStringLiteral("Address:"), Edit_Address1);
    addRow(QString(), Edit_Address2);
    addRow(QStringLiteral("City:"), Combo_City);
    grid->addWidget(new QLabel(QStringLiteral("State:"), this), row, 0, Qt::AlignRight);
    grid->addWidget(Combo_State, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Zip:"), this), row, 2, Qt::AlignRight);
    grid->addWidget(MEdit_Zip, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Phone:"), this), row, 0, Qt::AlignRight);
    grid->addWidget(MEdit_Phone, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fax:"), this), row, 2, Qt::AlignRight);
    grid->addWidget(MEdit_Fax, row++, 3);
    // The grid goes to ContactEditor's finish, together with the index of the entry to select.
    finish(grid, index);
}

QWidget *TFEditRealtor::nameEdit() const
{
    return Edit_Realtor;
}

void TFEditRealtor::chooseState(const QString &state)
{
    // The state first, then its mask: a postal code set before the mask
    // would be cleared by it.
    Combo_State->setCurrentIndex(Combo_State->findText(state));
    MEdit_Zip->setEditMask(postalCodeMask(state));
}

QString TFEditRealtor::state() const
{
    // Checks the index first, so no selection always gives an empty state.
    return Combo_State->currentIndex() < 0 ? QString() : Combo_State->currentText();
}

void TFEditRealtor::stateChosen()
{
    // While a record loads, chooseState sets the mask itself and the change is not the user's, so
    // nothing is marked as changed.
    if (m_loading)
        return;
    MEdit_Zip->setEditMask(postalCodeMask(state()));
    fieldChanged();
}

void TFEditRealtor::clearFields()
{
    for (QLineEdit *e : {Edit_Realtor, Edit_Address1, Edit_Address2})
        e->clear();
    Combo_City->setEditText(QString());
    // Goes through chooseState so the zip mask resets along with the blank state before the zip
    // text is cleared.
    chooseState(QString());
    for (MaskedLineEdit *e : {MEdit_Zip, MEdit_Phone, MEdit_Fax})
        e->setStoredText(QString());
}

void TFEditRealtor::setFieldsEnabled(bool enabled)
{
    for (QWidget *w :
         std::initializer_list<QWidget *> {Edit_Realtor, Edit_Address1, Edit_Address2, Combo_City,
                                           Combo_State, MEdit_Zip, MEdit_Phone, MEdit_Fax})
        w->setEnabled(enabled);
}

bool TFEditRealtor::showEntry(const QString &code, RichDocument *notes)
{
    RealtorRecords::Realtor r;
    // On failure the widgets stay as they are and false goes back to ContactEditor.
    if (!RealtorRecords::loadRealtor(*m_data, code, &r, notes))
        return false;
    Edit_Realtor->setText(r.name);
    Edit_Address1->setText(r.address1);
    Edit_Address2->setText(r.address2);
    Combo_City->setEditText(r.city);
    // The state is set before the zip, so its mask is in place when the stored zip text arrives.
    chooseState(r.state);
    MEdit_Zip->setStoredText(r.zipCode);
    MEdit_Phone->setStoredText(r.phone);
    MEdit_Fax->setStoredText(r.fax);
    return true;
}

QString TFEditRealtor::saveEntry(const QString &code, RichDocument *notes)
{
    RealtorRecords::Realtor r;
    r.code = code;
    r.name = Edit_Realtor->text();
    r.address1 = Edit_Address1->text();
    r.address2 = Edit_Address2->text();
    // currentText also returns a typed city, since typed names are never inserted into the list.
    r.city = Combo_City->currentText();
    r.state = state();
    r.zipCode = MEdit_Zip->storedText();
    r.phone = MEdit_Phone->storedText();
    r.fax = MEdit_Fax->storedText();
    // Whatever saveRealtor returns goes back to ContactEditor unchanged.
    return RealtorRecords::saveRealtor(*m_data, r, notes);
}

void TFEditRealtor::presetNew()
{
    chooseState(m_companyState);
}
