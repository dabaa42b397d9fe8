#ifndef CONTACTLIST_H
#define CONTACTLIST_H

#include <QTreeWidget>

// The widget contacts pane's tree. It takes pictures and links dropped on it
// without acting on them, and its rows cannot be dragged out with data.
class ContactList : public QTreeWidget
{
public:
    explicit ContactList(QWidget* parent);

protected:
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data, Qt::DropAction action) override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;
};

#endif
