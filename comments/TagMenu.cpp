/*
 * Builds a menu tree from MergeTags items; each leaf emits tagChosen with its tag. Submenus marked
 * summaryOnly are remembered at any depth so they can be enabled or disabled together. actionAt
 * walks the tree by a ">"-separated caption path.
 */
#include "TagMenu.h"

namespace {

// Menus take "&" for a mnemonic; a caption's own is doubled.
QString menuText(const QString &caption)
{
    // Doubling the ampersands also lets actionAt compare a plain caption with the stored text by
    // escaping it the same way.
    return QString(caption).replace(u'&', QLatin1String("&&"));
}

} // namespace

TagMenu::TagMenu(const QList<MergeTags::Item> &items, QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("PMenu_InsertField"));
    addItems(this, items);
}

void TagMenu::addItems(QMenu *menu, const QList<MergeTags::Item> &items)
{
    for (const MergeTags::Item &item : items) {
        if (item.isSubmenu()) {
            QMenu *sub = menu->addMenu(menuText(item.caption));
            if (item.summaryOnly)
                m_summaryMenus.append(sub);
            // Recursion: summaryOnly submenus are recorded however deep they sit.
            addItems(sub, item.children);
            continue;
        }
        QAction *entry = menu->addAction(menuText(item.caption));
        connect(entry, &QAction::triggered, this, [this, tag = item.tag] { Q_EMIT tagChosen(tag); });
    }
}

void TagMenu::setSummaryMenusEnabled(bool enabled)
{
    for (QMenu *menu : std::as_const(m_summaryMenus))
        menu->setEnabled(enabled);
}

// Each caption is escaped before comparing, and the first match wins on duplicates. Example: for
// "Client>Names", "Client" is found at the top and the walk goes into its submenu. A missing
// caption, or a path that goes on past a plain entry (whose menu is null), gives null.
QAction *TagMenu::actionAt(const QString &path) const
{
    const QMenu *menu = this;
    QAction *found = nullptr;
    for (const QString &caption : path.split(u'>')) {
        found = nullptr;
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            if (action->text() == menuText(caption)) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        menu = found->menu();
    }
    return found;
}
