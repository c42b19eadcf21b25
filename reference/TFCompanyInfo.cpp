/*
 * Builds the two-tab company information dialog, fills it from AppSettings on its first show and
 * stores both tabs back when OK is pressed. buildTab creates one tab's widgets into a Tab struct
 * of pointers, names them after the tab's prefix and ties the state combo to the postal code mask.
 * load and typed convert between a Tab and a CompanyInformation, and typed passes its result
 * through CompanyForm::storedForm.
 */
#include "TFCompanyInfo.h"

#include "AppSettings.h"
#include "CompanyForm.h"
#include "DialogButtons.h"
#include "GeneralInfo.h"
#include "MaskedLineEdit.h"
#include "MessageService.h"
#include "ReportCatalogue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TFCompanyInfo::TFCompanyInfo(AppSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    Q_ASSERT(settings);
    setObjectName(QStringLiteral("FCompanyInfo"));
    setWindowTitle(QStringLiteral("Company Information"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The Tab pointers point at the members m_pi and m_wdi, which live as long as the dialog and
    // are captured by the state lambda in buildTab.
    PageControl1->addTab(buildTab("PI", QStringLiteral("PI Company Name:"), &m_pi),
                         QStringLiteral("Property Inspection"));
    QWidget *wdi = buildTab("WDI", QStringLiteral("WDI Company Name:"), &m_wdi);
    auto *note =
        new QLabel(QStringLiteral("Note: Leave blank those entries that are the same as the Property "
                                  "Inspection Company Information"),
                   wdi);
    note->setObjectName(QStringLiteral("Label17"));
    note->setWordWrap(true);
    // Row 9 follows the nine rows buildTab adds (rows 0 to 8) and spans both columns; the cast
    // relies on buildTab giving the page a QGridLayout.
    static_cast<QGridLayout *>(wdi->layout())->addWidget(note, 9, 0, 1, 2);
    PageControl1->addTab(wdi, QStringLiteral("WDI"));
    layout->addWidget(PageControl1);
    m_pi.zipCode->setUpperCase(true);

    QDialogButtonBox *buttons = okCancelHelpButtons(this, CompanyForm::HelpTopic);
    Btn_Help = buttons->button(QDialogButtonBox::Help);
    Btn_Help->setText(QStringLiteral("&Help"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    layout->addWidget(buttons);
    // Only accepted is connected here; Btn_OKClick stores the values and then accepts.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFCompanyInfo::Btn_OKClick);
}

QWidget *TFCompanyInfo::buildTab(const char *prefix, const QString &nameLabel, Tab *tab)
{
    auto *page = new QWidget(this);
    page->setObjectName(QLatin1String("Tab_") + QLatin1String(prefix));
    auto *grid = new QGridLayout(page);
    // With prefix "PI", name("Edit", "Company") gives "Edit_PICompany" and name("Combo", "State")
    // gives "Combo_PIState".
    const auto name = [prefix](const char *kind, const char *what) -> QString {
        return QLatin1String(kind) + QLatin1Char('_') + QLatin1String(prefix) + QLatin1String(what);
    };
    const auto edit = [&](const char *what) {
        auto *e = new QLineEdit(page);
        e->setObjectName(name("Edit", what));
        return e;
    };
    const auto masked = [&](const char *what, const QString &mask) {
        auto *e = new MaskedLineEdit(page);
        e->setObjectName(name("MEdit", what));
        e->setEditMask(mask);
        return e;
    };
    tab->company = edit("Company");
    tab->address1 = edit("Adr1");
    tab->address2 = edit("Adr2");
    tab->city = edit("City");
    tab->state = new QComboBox(page);
    tab->state->setObjectName(name("Combo", "State"));
    QStringList states = ReportCatalogue::stateCodes();
    states.sort();
    tab->state->addItems(states);
    // No state is chosen until load sets one.
    tab->state->setCurrentIndex(-1);
    tab->zipCode = masked("ZipCode", GeneralInfo::ZipMask);
    tab->voice = masked("Voice", GeneralInfo::PhoneMask);
    tab->fax = masked("Fax", GeneralInfo::PhoneMask);
    tab->email = edit("EMail");

    int row = 0;
    // Each call takes the next grid row; an empty label leaves column 0 blank, as for the second
    // address line.
    const auto addRow = [&](const QString &text, QWidget *w) {
        if (!text.isEmpty()) {
            auto *label = new QLabel(text, page);
            label->setBuddy(w);
            grid->addWidget(label, row, 0, Qt::AlignRight);
        }
        grid->addWidget(w, row++, 1);
    };
    addRow(nameLabel, tab->company);
    addRow(QStringLiteral("Address:"), tab->address1);
    addRow(QString(), tab->address2);
    addRow(QStringLiteral("City:"), tab->city);
    addRow(QStringLiteral("State or Province:"), tab->state);
    addRow(QStringLiteral("Zipcode:"), tab->zipCode);
    addRow(QStringLiteral("Voice:"), tab->voice);
    addRow(QStringLiteral("Fax:"), tab->fax);
    addRow(QStringLiteral("Email Address:"), tab->email);
    grid->setColumnStretch(1, 1);
    // Stretching row 10 keeps the rows, including the WDI note at row 9, packed at the top.
    grid->setRowStretch(10, 1);
    tab->company->setMinimumWidth(320);
    // The lambda keeps only the Tab pointer; `this` as the context object ends the connection when
    // the dialog is destroyed.
    connect(tab->state, &QComboBox::currentIndexChanged, this, [tab] { stateChanged(*tab); });
    return page;
}

void TFCompanyInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits loading to the first show, so hiding and showing again keeps what was typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFCompanyInfo::FormShow()
{
    load(m_pi, m_settings->company());
    load(m_wdi, m_settings->wdiCompany());
    PageControl1->setCurrentIndex(0);
    m_pi.company->setFocus();
}

void TFCompanyInfo::load(Tab &tab, const CompanyInformation &values)
{
    tab.company->setText(values.name);
    tab.address1->setText(values.address1);
    tab.address2->setText(values.address2);
    tab.city->setText(values.city);
    tab.email->setText(values.email);
    {
        // The mask follows the state set here, then the stored code is
        // shown under it (a mask set afterwards would clear it).
        const QSignalBlocker quiet(tab.state);
        // findText gives -1 for a state not in the list, which leaves no state chosen.
        tab.state->setCurrentIndex(tab.state->findText(CompanyForm::stateEntry(values.state)));
    }
    // The mask is set from the stored state directly, because the blocker above stopped
    // stateChanged from setting it.
    tab.zipCode->setEditMask(CompanyForm::postalCodeMask(values.state.trimmed()));
    tab.zipCode->setStoredText(values.postalCode);
    tab.voice->setStoredText(values.phone);
    tab.fax->setStoredText(values.fax);
}

void TFCompanyInfo::stateChanged(Tab &tab)
{
    // An index of -1 gives an empty state, so the postal code mask is then chosen for no state.
    const QString state = tab.state->currentIndex() < 0 ? QString() : tab.state->currentText();
    tab.zipCode->setEditMask(CompanyForm::postalCodeMask(state));
}

CompanyInformation TFCompanyInfo::typed(const Tab &tab)
{
    CompanyInformation c;
    c.name = tab.company->text();
    c.address1 = tab.address1->text();
    c.address2 = tab.address2->text();
    c.city = tab.city->text();
    c.state = tab.state->currentIndex() < 0 ? QString() : tab.state->currentText();
    c.postalCode = tab.zipCode->storedText();
    c.phone = tab.voice->storedText();
    c.fax = tab.fax->storedText();
    c.email = tab.email->text();
    return CompanyForm::storedForm(c);
}

void TFCompanyInfo::Btn_OKClick()
{
    QString error;
    // Both tabs are stored in one call; when the store refuses them, the user is warned but the
    // dialog still closes as accepted.
    if (!m_settings->setCompanyInformation(typed(m_pi), typed(m_wdi), &error)) {
        MessageService::show(this, MessageService::Warning,
                             QStringLiteral("The company information could not be stored in the settings.  "
                                            "It is used until CorvanePI3 ends, and will have to be entered "
                                            "again at the next start.\n\n")
                                 + error);
    }
    accept();
}
