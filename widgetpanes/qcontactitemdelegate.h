#ifndef QCONTACTITEMDELEGATE_H
#define QCONTACTITEMDELEGATE_H

#include <QItemDelegate>

// Paints a row of the widget contacts pane from the contact's node in the
// logged-in account: selection glass, status picture, name, the upload and
// download arrows filled from the bottom with the transfer's progress, and
// the first active activity's icon. Rows are 23 pixels high.
class QContactItemDelegate : public QItemDelegate
{
public:
    explicit QContactItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

#endif
