/*
 * Rebuilds a name model, storing each name as item text and under the caller's role, then sorting
 * the rows.
 */
#include "namelist.h"

#include <QStandardItemModel>

void fillNameList(QStandardItemModel* model, int role, const QStringList& names)
{
    model->clear();
    for (const QString& name : names) {
        auto* item = new QStandardItem(name);
        item->setData(name, role);
        model->appendRow(item);
    }
    // Sorts by the model's sort role, Qt::DisplayRole unless changed; duplicate names stay as
    // separate rows.
    model->sort(0, Qt::AscendingOrder);
}
