/*
 * Dialog that edits one inspector's names and PI and WDI state numbers, and the same set for a
 * sponsoring inspector; each number has a choice between licence and certification. The
 * constructor builds both groups from one lambda and limits every edit to the table's field
 * widths. It fills in an existing inspector when given a non-blank code that LoadCurrentInspector
 * finds. Btn_OKClick trims every field, saves through Inspectors, and loads the result back into
 * m_inspector, so code() and inspector() reflect what was written.
 */
#include "TFInspectorInfo.h"

#include "CorvaneError.h"
#include "DialogButtons.h"
#include "MessageService.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// One upper-case letter, typed in either case.
class InitialValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Upper-cases the text in place, so a typed "j" shows as "J"; more than one character or a
    // non-letter is rejected, and empty is accepted so the field can be cleared.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        if (input.size() > 1)
            return Invalid;
        return input.isEmpty() || input.at(0).isLetter() ? Acceptable : Invalid;
    }
};

// Holds the widgets of one person's block; the group builder returns them, and they are then
// stored in the named members.
struct Group
{
    QLineEdit *first, *mi, *last, *pi, *wdi;
    QRadioButton *piLic, *piCert, *wdiLic, *wdiCert;
};

// Lays out a number edit with its two radio buttons. The QButtonGroup makes the pair exclusive
// within this row, and License starts checked.
QWidget *licenceRow(QLineEdit *edit, QRadioButton *licence, QRadioButton *certification, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    // Zero margins keep the row in line with the other fields of the form.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(licence);
    layout->addWidget(certification);
    auto *group = new QButtonGroup(row);
    group->addButton(licence);
    group->addButton(certification);
    licence->setChecked(true);
    return row;
}

} // namespace

TFInspectorInfo::TFInspectorInfo(Inspectors *inspectors, const QString &code, bool texasReport,
                                 QWidget *parent)
    : QDialog(parent)
    , m_inspectors(inspectors)
    , m_code(code)
    , m_texasReport(texasReport)
{
    setObjectName(QStringLiteral("FInspectorInfo"));
    setWindowTitle(QStringLiteral("Inspector Details"));

    // Every edit takes at most what its field holds.
    Inspectors::FieldWidths widths;
    try {
        widths = m_inspectors->fieldWidths();
    } catch (const CorvaneError &) {
        // The defaults of a new table are as good a limit as any.
    }

    // prefix names the edits, wdiPrefix the WDI edit and rbtn the radio buttons. The sponsor gets
    // Edit_SFirstName, Edit_WDI_SStateLic and RBtn_SPILic, and the inspector gets Edit_IFirstName,
    // Edit_WDI_IStateLic and RBtn_PILic.
    auto makeGroup = [&](const QString &title, const char *prefix, const char *wdiPrefix, const char *rbtn) {
        auto *box = new QGroupBox(title, this);
        auto *form = new QFormLayout(box);
        Group g;
        auto name = [&](const char *what) {
            return QString(QLatin1String("Edit_") + QLatin1String(prefix) + QLatin1String(what));
        };
        g.first = addEdit(name("FirstName"), widths.firstName);
        // The middle initial takes one character whatever the table width, and the validator below
        // restricts it to a letter.
        g.mi = addEdit(name("MI"), 1);
        g.mi->setValidator(new InitialValidator(g.mi));
        g.mi->setMaximumWidth(40);
        g.last = addEdit(name("LastName"), widths.lastName);
        g.pi = addEdit(name("StateLic"), widths.piNumber);
        g.wdi = addEdit(
            QString(QLatin1String("Edit_WDI_") + QLatin1String(wdiPrefix) + QLatin1String("StateLic")),
            widths.wdiNumber);
        auto radio = [&](const char *kind, const char *text) {
            auto *r = new QRadioButton(QLatin1String(text), box);
            r->setObjectName(QLatin1String("RBtn_") + QLatin1String(rbtn) + QLatin1String(kind));
            return r;
        };
        g.piLic = radio("PILic", "License");
        g.piCert = radio("PICert", "Certification");
        g.wdiLic = radio("WDILic", "License");
        g.wdiCert = radio("WDICert", "Certification");
        form->addRow(QStringLiteral("First Name:"), g.first);
        form->addRow(QStringLiteral("MI:"), g.mi);
        form->addRow(QStringLiteral("Last Name:"), g.last);
        form->addRow(QStringLiteral("PI State License/Certification:"),
                     licenceRow(g.pi, g.piLic, g.piCert, box));
        form->addRow(QStringLiteral("WDI State License/Certification:"),
                     licenceRow(g.wdi, g.wdiLic, g.wdiCert, box));
        // The edits are created with the dialog as parent and placed into the box through the form
        // layout.
        return std::make_pair(box, g);
    };
    // Structured bindings unpack each group; the pointers are then stored in the members that the
    // loader and Btn_OKClick use.
    auto [inspectorBox, i] = makeGroup(QStringLiteral("Inspector"), "I", "I", "");
    auto [sponsorBox, s] = makeGroup(QStringLiteral("Sponsoring Inspector (if any)"), "S", "S", "S");
    Edit_IFirstName = i.first;
    Edit_IMI = i.mi;
    Edit_ILastName = i.last;
    Edit_IStateLic = i.pi;
    Edit_WDI_IStateLic = i.wdi;
    RBtn_PILic = i.piLic;
    RBtn_PICert = i.piCert;
    RBtn_WDILic = i.wdiLic;
    RBtn_WDICert = i.wdiCert;
    Edit_SFirstName = s.first;
    Edit_SMI = s.mi;
    Edit_SLastName = s.last;
    Edit_SStateLic = s.pi;
    Edit_WDI_SStateLic = s.wdi;
    RBtn_SPILic = s.piLic;
    RBtn_SPICert = s.piCert;
    RBtn_SWDILic = s.wdiLic;
    RBtn_SWDICert = s.wdiCert;

    QDialogButtonBox *buttons = okCancelHelpButtons(this, QStringLiteral("InspectorInformation"));
    // OK goes to Btn_OKClick, which accepts only after a successful save.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFInspectorInfo::Btn_OKClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(inspectorBox);
    layout->addWidget(sponsorBox);
    layout->addWidget(buttons);

    // A blank code, or one LoadCurrentInspector cannot find, leaves every field empty and both
    // radio pairs on License.
    if (!m_code.trimmed().isEmpty() && m_inspectors->LoadCurrentInspector(m_code, &m_inspector)) {
        const InspectorDetails &c = m_inspector.details;
        Edit_IFirstName->setText(c.firstName);
        Edit_IMI->setText(c.middleInitial);
        Edit_ILastName->setText(c.lastName);
        Edit_IStateLic->setText(c.piNumber);
        Edit_WDI_IStateLic->setText(c.wdiNumber);
        (c.piCertification ? RBtn_PICert : RBtn_PILic)->setChecked(true);
        (c.wdiCertification ? RBtn_WDICert : RBtn_WDILic)->setChecked(true);
        Edit_SFirstName->setText(c.sponsorFirstName);
        Edit_SMI->setText(c.sponsorMiddleInitial);
        Edit_SLastName->setText(c.sponsorLastName);
        Edit_SStateLic->setText(c.sponsorPiNumber);
        Edit_WDI_SStateLic->setText(c.sponsorWdiNumber);
        (c.sponsorPiCertification ? RBtn_SPICert : RBtn_SPILic)->setChecked(true);
        (c.sponsorWdiCertification ? RBtn_SWDICert : RBtn_SWDILic)->setChecked(true);
    }
}

QLineEdit *TFInspectorInfo::addEdit(const QString &name, int maxLength)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    // qMax keeps the limit at one or more, so a zero or negative width still allows one character.
    edit->setMaxLength(qMax(1, maxLength));
    return edit;
}

void TFInspectorInfo::Btn_OKClick()
{
    InspectorDetails d;
    d.firstName = Edit_IFirstName->text().trimmed();
    // Every field is trimmed, so stray spaces never reach the saved record.
    d.middleInitial = Edit_IMI->text().trimmed();
    d.lastName = Edit_ILastName->text().trimmed();
    d.piNumber = Edit_IStateLic->text().trimmed();
    d.wdiNumber = Edit_WDI_IStateLic->text().trimmed();
    d.piCertification = RBtn_PICert->isChecked();
    d.wdiCertification = RBtn_WDICert->isChecked();
    d.sponsorFirstName = Edit_SFirstName->text().trimmed();
    d.sponsorMiddleInitial = Edit_SMI->text().trimmed();
    d.sponsorLastName = Edit_SLastName->text().trimmed();
    d.sponsorPiNumber = Edit_SStateLic->text().trimmed();
    d.sponsorWdiNumber = Edit_WDI_SStateLic->text().trimmed();
    d.sponsorPiCertification = RBtn_SPICert->isChecked();
    d.sponsorWdiCertification = RBtn_SWDICert->isChecked();
    try {
        // saveInspector returns the code the record was saved under, which replaces an empty
        // m_code for a new inspector; KeepCertifications is requested for a Texas report,
        // WriteCertifications otherwise.
        m_code = m_inspectors->saveInspector(
            m_code, d, m_texasReport ? Inspectors::KeepCertifications : Inspectors::WriteCertifications);
        // The inspector is loaded again so that inspector() holds the values as stored, not as
        // typed.
        m_inspectors->LoadCurrentInspector(m_code, &m_inspector);
    } catch (const CorvaneError &e) {
        MessageService::error(this,
                              QStringLiteral("The inspector could not be saved.\n\n") + e.fullMessage());
        return;
    }
    accept();
}
