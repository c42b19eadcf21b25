/*
 * Builds the standard OK/Cancel/Help box for a dialog, owned by that dialog.
 */
#include "DialogButtons.h"

#include "UserGuide.h"

#include <QDialog>
#include <QPushButton>

QDialogButtonBox *okCancelHelpButtons(QDialog *dialog, const QString &helpTopic, Qt::Orientation orientation)
{
    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, orientation, dialog);
    // The fixed object names let the buttons be found with findChild.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Btn_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Btn_Cancel"));
    QPushButton *help = buttons->button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("Btn_Help"));
    help->setEnabled(!helpTopic.isEmpty());
    // The topic is captured by value, and the connection has the dialog as context, so it goes
    // away with the dialog.
    QObject::connect(help, &QPushButton::clicked, dialog,
                     [dialog, helpTopic] { UserGuide::openTopic(dialog, helpTopic); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
