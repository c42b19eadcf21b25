#pragma once

#include "MergeTags.h"
#include "TagMenu.h"

#include <QAction>
#include <QMenu>

// Every tag of a tag menu's entries, written as the editors write them, in
// menu order.
inline QString allTagsText(const QList<MergeTags::Item> &items)
{
    QString text;
    for (const MergeTags::Item &item : items)
        text += item.isSubmenu() ? allTagsText(item.children) : MergeTags::tagText(item.tag);
    return text;
}

// Triggers every entry of the menu, submenus included, in menu order (the
// summary-only submenus are enabled first); returns what the tags chosen
// would read as text.
inline QString triggerEveryTag(QMenu *menu)
{
    QString chosen;
    auto connection = QObject::connect(qobject_cast<TagMenu *>(menu), &TagMenu::tagChosen,
                                       [&chosen](const QString &tag) { chosen += MergeTags::tagText(tag); });
    const std::function<void(QMenu *)> walk = [&walk](QMenu *level) {
        for (QAction *action : level->actions()) {
            if (action->isSeparator())
                continue;
            if (action->menu())
                walk(action->menu());
            else
                action->trigger();
        }
    };
    if (auto *tags = qobject_cast<TagMenu *>(menu))
        tags->setSummaryMenusEnabled(true);
    walk(menu);
    QObject::disconnect(connection);
    return chosen;
}
