/*
 * Dialog for choosing, adding, viewing and deleting inspectors through an Inspectors object. The
 * combo matches m_entries index for index, and m_currentCode with m_inspector hold the chosen
 * inspector. The list is read on the first show and read again after the Details and New dialogs
 * close. Details, Delete and OK are enabled only once an inspector has loaded, so OK cannot accept
 * with nothing chosen.
 */
#include "TFInspManage.h"

#include "CorvaneError.h"
#include "MessageService.h"
#include "TFInspectorInfo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFInspManage::TFInspManage(Inspectors *inspectors, const QString &currentCode, QWidget *parent)
    : QDialog(parent)
    , m_inspectors(inspectors)
    , m_currentCode(currentCode)
{
    setObjectName(QStringLiteral("FInspManage"));
    setWindowTitle(QStringLiteral("Inspector Management"));

    Combo_Inspector = new QComboBox(this);
    Combo_Inspector->setObjectName(QStringLiteral("Combo_Inspector"));
    Combo_Inspector->setMinimumWidth(260);
    auto *label = new QLabel(QStringLiteral("Inspector:"), this);
    label->setBuddy(Combo_Inspector);

    auto makeButton = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    Btn_Details = makeButton("Btn_Details", "D&etails...");
    Btn_New = makeButton("Btn_New", "&New...");
    Btn_Delete = makeButton("Btn_Delete", "&Delete");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Btn_OK = buttons->button(QDialogButtonBox::Ok);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = buttons->button(QDialogButtonBox::Cancel);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(Combo_Inspector, 1);
    auto *actions = new QHBoxLayout;
    actions->addWidget(Btn_Details);
    actions->addWidget(Btn_New);
    actions->addWidget(Btn_Delete);
    actions->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(actions);
    layout->addWidget(buttons);

    connect(Combo_Inspector, &QComboBox::activated, this, &TFInspManage::Combo_InspectorClick);
    connect(Btn_Details, &QPushButton::clicked, this, &TFInspManage::Btn_DetailsClick);
    connect(Btn_New, &QPushButton::clicked, this, &TFInspManage::Btn_NewClick);
    connect(Btn_Delete, &QPushButton::clicked, this, &TFInspManage::Btn_DeleteClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Disabled until fillList finds and loads an inspector.
    setButtonsEnabled(false);
}

void TFInspManage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show fills the list; if the dialog is shown again it keeps its combo and
    // selection.
    if (!m_filled) {
        m_filled = true;
        fillList();
    }
}

void TFInspManage::setButtonsEnabled(bool enabled)
{
    Btn_Details->setEnabled(enabled);
    Btn_Delete->setEnabled(enabled);
    Btn_OK->setEnabled(enabled);
}

void TFInspManage::fillList()
{
    Combo_Inspector->clear();
    try {
        m_entries = m_inspectors->entries();
    } catch (const CorvaneError &e) {
        m_entries.clear();
        MessageService::error(this,
                              QStringLiteral("The inspector list could not be read.\n\n") + e.fullMessage());
    }
    int selected = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        Combo_Inspector->addItem(m_entries.at(i).displayName);
        // Codes are compared trimmed, and a blank code never matches, so a caller's code " 12 "
        // still finds the entry "12".
        if (!m_currentCode.trimmed().isEmpty() && m_entries.at(i).code.trimmed() == m_currentCode.trimmed())
            selected = i;
    }
    Combo_Inspector->setCurrentIndex(selected);
    if (selected < 0) {
        // A code that matches no entry is dropped, so currentCode() is empty unless an inspector
        // is listed.
        m_currentCode.clear();
        setButtonsEnabled(false);
    } else {
        // Called directly because setCurrentIndex does not emit activated, which fires only when
        // the user picks an item.
        Combo_InspectorClick(selected);
    }
}

void TFInspManage::Combo_InspectorClick(int index)
{
    // Ignores -1 and any index beyond m_entries.
    if (index < 0 || index >= m_entries.size())
        return;
    m_currentCode = m_entries.at(index).code;
    try {
        // Only a successful load enables the buttons.
        if (m_inspectors->LoadCurrentInspector(m_currentCode, &m_inspector))
            setButtonsEnabled(true);
    } catch (const CorvaneError &e) {
        MessageService::error(this, e.fullMessage());
    }
}

void TFInspManage::Btn_DetailsClick()
{
    TFInspectorInfo details(m_inspectors, m_currentCode, false, this);
    details.exec();
    // The list is refilled whatever the result, since the details dialog may have changed the
    // displayed name.
    fillList();
}

void TFInspManage::Btn_NewClick()
{
    TFInspectorInfo details(m_inspectors, QString(), false, this);
    if (details.exec() == QDialog::Accepted)
        m_currentCode = details.code();
    fillList();
}

void TFInspManage::Btn_DeleteClick()
{
    if (MessageService::show(this, MessageService::Confirmation,
                             QStringLiteral("Are you sure you want to delete this inspector?"),
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return;
    try {
        m_inspectors->deleteInspector(m_currentCode);
    } catch (const CorvaneError &e) {
        MessageService::error(this,
                              QStringLiteral("The inspector could not be deleted.\n\n") + e.fullMessage());
        return;
    }
    // The item is removed from the combo and from m_entries at the same index, so the two stay
    // aligned without reading the list again.
    const int index = Combo_Inspector->currentIndex();
    if (index >= 0) {
        Combo_Inspector->removeItem(index);
        m_entries.removeAt(index);
    }
    m_currentCode.clear();
    // Resets the loaded inspector so that inspector() no longer gives the deleted one.
    m_inspector = CurrentInspector();
    Combo_Inspector->setCurrentIndex(-1);
    setButtonsEnabled(false);
}
