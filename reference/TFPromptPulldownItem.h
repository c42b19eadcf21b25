#pragma once

#include <QDialog>

class QLineEdit;

/*
    "Pulldown Data Item": asks for the text of a new pulldown item.  OK
    gives the trimmed text (which may be empty; the caller adds nothing
    then).
*/
class TFPromptPulldownItem : public QDialog
{
    Q_OBJECT
public:
    explicit TFPromptPulldownItem(QWidget *parent = nullptr);

    QString item() const;

private:
    QLineEdit *Edit_Item;
};
