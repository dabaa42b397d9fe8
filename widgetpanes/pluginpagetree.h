#ifndef PLUGINPAGETREE_H
#define PLUGINPAGETREE_H

#include <QIcon>
#include <QImage>
#include <QModelIndex>
#include <QPixmap>
#include <QTreeWidgetItem>

// The tree of plug-in pages that the dashboard and the contact profile view
// show: a category item on top, one item per page below it.
namespace PluginPageTree {

enum Role {
    // 0 for a category, 1 for a page.
    KindRole = Qt::UserRole + 1,
    // The page's name, on page items.
    NameRole
};

inline QTreeWidgetItem* categoryItem(const QString& text)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, KindRole, 0);
    return item;
}

inline void addPageItem(QTreeWidgetItem* category, const QImage& icon, const QString& text, const QString& name)
{
    auto* item = new QTreeWidgetItem(category, QStringList{text});
    item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
    item->setData(0, KindRole, 1);
    item->setData(0, NameRole, name);
}

// The page an item stands for; empty for a category.
inline QString pageName(const QModelIndex& index)
{
    return index.data(KindRole).toInt() == 1 ? index.data(NameRole).toString() : QString();
}

} // namespace PluginPageTree

#endif
