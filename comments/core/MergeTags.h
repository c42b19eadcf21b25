#pragma once

#include <QList>
#include <QString>

/*
    The merge tags a comment may hold, as the tag menus of the comment
    editors offer them: a tree of submenus whose leaves insert a tag.  In
    the text a tag is its name between "<" and ">"; report production
    replaces it by the report's data.  The one list of entries is in
    MergeTags.cpp.
*/
namespace MergeTags {

struct Item
{
    QString caption;
    QString tag; // empty for a submenu
    QList<Item> children;
    // The "Report Comments" and "Auto Summary" submenus, which only make
    // sense on the summary page.
    bool summaryOnly = false;

    bool isSubmenu() const { return tag.isEmpty(); }
};

// The menu of the main window's editors.
const QList<Item> &mainWindowMenu();
// The menu of the prepared comments window: the same entries, with the
// client's and the property's address lines listed directly.
const QList<Item> &preparedCommentsMenu();

// The text a tag is written as: "<" + name + ">".
QString tagText(const QString &name);

} // namespace MergeTags
