#pragma once

#include "PulldownManager.h"

#include <QDialog>

class PulldownLists;
class QComboBox;
class QListWidget;
class QPushButton;
class TMData;

/*
    "Pulldown Items Manager": one pulldown list at a time, its items sorted,
    Add and Delete.  The rules are PulldownManager's; this window shows
    them and asks.  The pulldown table is open while the window is shown.
    A change of the cities list is announced (citiesChanged()) so the
    window owning the city boxes gives them the new list at once.
*/
class TFPulldownManager : public QDialog
{
    Q_OBJECT
public:
    // `lists`: the in-memory lists of the report pages; may be null.
    TFPulldownManager(TMData *data, PulldownLists *lists, QWidget *parent = nullptr);
    ~TFPulldownManager() override;

public Q_SLOTS:
    void Combo_PulldownChange();
    void Btn_AddClick();
    void Btn_DeleteClick();

Q_SIGNALS:
    // An item of list "0010" was added or deleted.
    void citiesChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void FormShow();
    void showItems(const QString &select);
    void listChanged();

    PulldownManager m_model;
    bool m_shown = false;
    QComboBox *Combo_Pulldown;
    QListWidget *ListBox_PDItems;
    QPushButton *Btn_Add, *Btn_Delete, *Btn_Close;
};
