/*
 * Gives ContactEditor the agent fields: a name edit, four masked phone edits and an email edit in
 * a grid. The constructor connects each edit to fieldChanged and hands the grid to finish. The
 * overrides move values between these widgets and RealtorRecords::Agent, with the phones going
 * through the masked edits' stored text.
 */
#include "TFEditAgent.h"

#include "GeneralInfo.h"
#include "MaskedLineEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TFEditAgent::TFEditAgent(TMData *data, int index, QWidget *parent)
    : ContactEditor(data, RealtorRecords::AgentKind, parent)
{
    setObjectName(QStringLiteral("FEditAgent"));
    setWindowTitle(QStringLiteral("Edit Real Estate Agent Database"));
    auto *grid = new QGridLayout;
    const auto edit = [this](const char *name, const char *field) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        // The maximum length is the defined width of the matching agent table field, so typed text
        // cannot exceed it.
        e->setMaxLength(RealtorRecords::fieldWidth(*m_data, RealtorRecords::AgentKind, QLatin1String(field)));
        // textChanged also fires when code calls setText, so fieldChanged relies on m_loading to
        // ignore fills made by code.
        connect(e, &QLineEdit::textChanged, this, &TFEditAgent::fieldChanged);
        return e;
    };
    const auto phone = [this](const char *name) {
        auto *e = new MaskedLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEditMask(GeneralInfo::PhoneMask);
        connect(e, &QLineEdit::textChanged, this, &TFEditAgent::fieldChanged);
        return e;
    };
    Edit_Agent = edit("Edit_Agent", "Agent");
    MEdit_PhoneVoice = phone("MEdit_PhoneVoice");
    MEdit_PhoneCellular = phone("MEdit_PhoneCellular");
    MEdit_PhoneFax = phone("MEdit_PhoneFax");
    MEdit_PhonePager = phone("MEdit_PhonePager");
    Edit_EMail = edit("Edit_EMail", "email");
    int row = 0;
    const auto addRow = [&](const QString &text, QWidget *w) {
        grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignRight);
        grid->addWidget(w, row++, 1);
    };
    addRow(QStringLiteral("Agent Name:"), Edit_Agent);
    addRow(QStringLiteral("Phone:"), MEdit_PhoneVoice);
    addRow(QStringLiteral("Cellular:"), MEdit_PhoneCellular);
    addRow(QStringLiteral("Fax:"), MEdit_PhoneFax);
    addRow(QStringLiteral("Pager:"), MEdit_PhonePager);
    addRow(QStringLiteral("Email:"), Edit_EMail);
    // finish comes last because it may select an entry and call showEntry, which needs every field
    // above to exist.
    finish(grid, index);
}

QWidget *TFEditAgent::nameEdit() const
{
    return Edit_Agent;
}

void TFEditAgent::clearFields()
{
    Edit_Agent->clear();
    Edit_EMail->clear();
    // The phones are cleared through setStoredText, the same path used to load them.
    for (MaskedLineEdit *e : {MEdit_PhoneVoice, MEdit_PhoneCellular, MEdit_PhoneFax, MEdit_PhonePager})
        e->setStoredText(QString());
}

void TFEditAgent::setFieldsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *> {
             Edit_Agent, Edit_EMail, MEdit_PhoneVoice, MEdit_PhoneCellular, MEdit_PhoneFax, MEdit_PhonePager})
        w->setEnabled(enabled);
}

bool TFEditAgent::showEntry(const QString &code, RichDocument *notes)
{
    RealtorRecords::Agent a;
    // False here makes ContactEditor report the entry as not found.
    if (!RealtorRecords::loadAgent(*m_data, code, &a, notes))
        return false;
    Edit_Agent->setText(a.name);
    MEdit_PhoneVoice->setStoredText(a.phone);
    MEdit_PhoneCellular->setStoredText(a.cellular);
    MEdit_PhoneFax->setStoredText(a.fax);
    MEdit_PhonePager->setStoredText(a.pager);
    Edit_EMail->setText(a.email);
    return true;
}

QString TFEditAgent::saveEntry(const QString &code, RichDocument *notes)
{
    RealtorRecords::Agent a;
    // An empty code makes saveAgent create a new agent; the code it returns is the one
    // ContactEditor reselects.
    a.code = code;
    a.name = Edit_Agent->text();
    a.phone = MEdit_PhoneVoice->storedText();
    a.cellular = MEdit_PhoneCellular->storedText();
    a.fax = MEdit_PhoneFax->storedText();
    a.pager = MEdit_PhonePager->storedText();
    a.email = Edit_EMail->text();
    return RealtorRecords::saveAgent(*m_data, a, notes);
}
