#include "contactlist.h"

ContactList::ContactList(QWidget* parent)
    : QTreeWidget(parent)
{
    setAutoFillBackground(false);
}

Qt::DropActions ContactList::supportedDropActions() const
{
    return Qt::CopyAction;
}

QStringList ContactList::mimeTypes() const
{
    return QStringList{QStringLiteral("image/*"), QStringLiteral("text/uri-list")};
}

bool ContactList::dropMimeData(QTreeWidgetItem*, int, const QMimeData*, Qt::DropAction)
{
    return true;
}

QMimeData* ContactList::mimeData(const QList<QTreeWidgetItem*>) const
{
    return nullptr;
}
