#pragma once

#include "MergeTags.h"

#include <QMenu>

/*
    The tag menu of the "Insert Tag..." button (PMenu_InsertField): the
    merge tags as submenus, each entry emitting its tag when chosen.
*/
class TagMenu : public QMenu
{
    Q_OBJECT
public:
    TagMenu(const QList<MergeTags::Item> &items, QWidget *parent);

    // The submenus that only the summary page offers.
    void setSummaryMenusEnabled(bool enabled);
    // The action of an entry or submenu by its caption path
    // ("Client>Names>Names Combined"), for tests and scripts.
    QAction *actionAt(const QString &path) const;

Q_SIGNALS:
    void tagChosen(const QString &tag);

private:
    void addItems(QMenu *menu, const QList<MergeTags::Item> &items);
    QList<QMenu *> m_summaryMenus;
};
