/*
 * Dialog for adding and deleting the items of the pulldown lists, with m_model doing the reading
 * and writing. The lists are opened on the first show, and the combo is filled with each list's
 * name and its code as item data. Choosing a list selects it in the model and refills the item
 * box. Add and Delete change the selected list through the model and refresh the box; a change to
 * the Cities list emits citiesChanged. The model is closed in done, however the dialog ends.
 */
#include "TFPulldownManager.h"

#include "CorvaneError.h"
#include "MessageService.h"
#include "PulldownLists.h"
#include "TFPromptPulldownItem.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFPulldownManager::TFPulldownManager(TMData *data, PulldownLists *lists, QWidget *parent)
    : QDialog(parent)
    , m_model(data, lists)
{
    setObjectName(QStringLiteral("FPulldownManager"));
    setWindowTitle(QStringLiteral("Pulldown Items Manager"));
    auto *layout = new QVBoxLayout(this);
    auto *listLabel = new QLabel(QStringLiteral("Pulldown List:"), this);
    Combo_Pulldown = new QComboBox(this);
    Combo_Pulldown->setObjectName(QStringLiteral("Combo_Pulldown"));
    Combo_Pulldown->setMinimumWidth(300);
    listLabel->setBuddy(Combo_Pulldown);
    layout->addWidget(listLabel);
    layout->addWidget(Combo_Pulldown);
    auto *itemsLabel = new QLabel(QStringLiteral("Items:"), this);
    ListBox_PDItems = new QListWidget(this);
    ListBox_PDItems->setObjectName(QStringLiteral("ListBox_PDItems"));
    ListBox_PDItems->setMinimumHeight(260);
    itemsLabel->setBuddy(ListBox_PDItems);
    layout->addWidget(itemsLabel);
    layout->addWidget(ListBox_PDItems, 1);
    auto *buttons = new QHBoxLayout;
    // autoDefault is off, so none of these buttons becomes the default on focus and Enter does not
    // press Add or Delete.
    const auto button = [this, buttons](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    Btn_Add = button("Btn_Add", QStringLiteral("&Add..."));
    Btn_Delete = button("Btn_Delete", QStringLiteral("&Delete..."));
    buttons->addStretch(1);
    Btn_Close = button("Btn_Close", QStringLiteral("&Close"));
    layout->addLayout(buttons);
    // Add waits for FormShow to find at least one list; Delete waits for an item to be selected.
    Btn_Add->setEnabled(false);
    Btn_Delete->setEnabled(false);

    connect(Combo_Pulldown, &QComboBox::currentIndexChanged, this, &TFPulldownManager::Combo_PulldownChange);
    connect(ListBox_PDItems, &QListWidget::currentRowChanged, this,
            [this](int row) { Btn_Delete->setEnabled(row >= 0); });
    connect(Btn_Add, &QPushButton::clicked, this, &TFPulldownManager::Btn_AddClick);
    connect(Btn_Delete, &QPushButton::clicked, this, &TFPulldownManager::Btn_DeleteClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

TFPulldownManager::~TFPulldownManager() = default;

void TFPulldownManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The lists are opened only on the first show, so showing the dialog again does not add them a
    // second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFPulldownManager::FormShow()
{
    try {
        m_model.open();
    } catch (const CorvaneError &e) {
        MessageService::error(this, QStringLiteral("The pulldown lists could not be opened."), e);
        // On failure the combo stays empty and Add and Delete stay disabled, leaving only Close.
        return;
    }
    // Signals are blocked while filling, so Combo_PulldownChange runs once, called below after the
    // first list is chosen, instead of once per addItem.
    const QSignalBlocker quiet(Combo_Pulldown);
    for (const PulldownManager::List &list : m_model.lists())
        Combo_Pulldown->addItem(list.name, list.code);
    Combo_Pulldown->setCurrentIndex(Combo_Pulldown->count() > 0 ? 0 : -1);
    Btn_Add->setEnabled(Combo_Pulldown->count() > 0);
    Combo_PulldownChange();
}

void TFPulldownManager::Combo_PulldownChange()
{
    try {
        // With no list chosen, currentData is invalid and the code passed is empty.
        m_model.select(Combo_Pulldown->currentData().toString());
    } catch (const CorvaneError &e) {
        MessageService::error(this, QStringLiteral("The items of this list could not be read."), e);
    }
    // The box is refilled even after an error, from whatever items the model then holds.
    showItems(QString());
}

void TFPulldownManager::showItems(const QString &select)
{
    // Blocked so the clear and refill do not fire currentRowChanged; Delete's state is set
    // explicitly at the end.
    const QSignalBlocker quiet(ListBox_PDItems);
    ListBox_PDItems->clear();
    ListBox_PDItems->addItems(m_model.items());
    const QList<QListWidgetItem *> found =
        select.isEmpty() ? QList<QListWidgetItem *>() : ListBox_PDItems->findItems(select, Qt::MatchExactly);
    ListBox_PDItems->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    Btn_Delete->setEnabled(ListBox_PDItems->currentRow() >= 0);
}

void TFPulldownManager::Btn_AddClick()
{
    QString text;
    {
        TFPromptPulldownItem prompt(this);
        if (prompt.exec() != QDialog::Accepted)
            return;
        text = prompt.item();
    }
    QString error;
    switch (m_model.add(text, &error)) {
    // ItemEmpty ends quietly, with no message.
    case PulldownManager::ItemEmpty:
        return;
    case PulldownManager::ItemDuplicate:
        MessageService::information(this, PulldownManager::duplicateMessage(text));
        return;
    case PulldownManager::ItemNotWritten:
        MessageService::error(this,
                              QStringLiteral("The item \"") + text
                                  + QStringLiteral("\" could not be added to the list.\n\n") + error);
        return;
    case PulldownManager::ItemAdded:
        break;
    }
    // Selects the new item again by its text, so it is highlighted wherever it landed in the list.
    showItems(text);
    listChanged();
}

void TFPulldownManager::Btn_DeleteClick()
{
    QListWidgetItem *current = ListBox_PDItems->currentItem();
    if (!current)
        return;
    const QString item = current->text();
    // deleteQuestion names both the item and the selected list.
    if (MessageService::show(this, MessageService::Confirmation,
                             PulldownManager::deleteQuestion(item, m_model.selectedName()),
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return;
    QString error;
    if (!m_model.remove(item, &error)) {
        MessageService::error(this,
                              QStringLiteral("The item \"") + item
                                  + QStringLiteral("\" could not be deleted from the list.\n\n") + error);
        return;
    }
    // Nothing is selected afterwards, so Delete is disabled again.
    showItems(QString());
    listChanged();
}

void TFPulldownManager::listChanged()
{
    // Only a change to the Cities list is signalled; changes to the other lists emit nothing.
    if (m_model.selectedCode() == PulldownLists::Cities)
        Q_EMIT citiesChanged();
}

void TFPulldownManager::done(int result)
{
    // accept, reject and Close all end here, so the model is closed however the dialog ends.
    m_model.close();
    QDialog::done(result);
}
