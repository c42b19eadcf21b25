/*
 * Small prompt for one line of text of at most 50 characters, with OK and Cancel; item() gives the
 * trimmed text.
 */
#include "TFPromptPulldownItem.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFPromptPulldownItem::TFPromptPulldownItem(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FPromptPulldownItem"));
    setWindowTitle(QStringLiteral("Pulldown Data Item"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Item To Add:"), this);
    Edit_Item = new QLineEdit(this);
    Edit_Item->setObjectName(QStringLiteral("Edit_Item"));
    Edit_Item->setMaxLength(50); // the width of the pulldown table's Desc
    Edit_Item->setMinimumWidth(320);
    label->setBuddy(Edit_Item);
    layout->addWidget(label);
    layout->addWidget(Edit_Item);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Btn_Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Focus starts in the edit so the user can type right away.
    Edit_Item->setFocus();
}

QString TFPromptPulldownItem::item() const
{
    // Trimmed, so "  Dallas " gives "Dallas" and an entry of only spaces comes back empty.
    return Edit_Item->text().trimmed();
}
