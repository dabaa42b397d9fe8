#ifndef NAMELIST_H
#define NAMELIST_H

#include <QStringList>

class QStandardItemModel;

// Refills a one-column name list: cleared, one item per name with the name
// as its text and under role, then sorted on the text.
void fillNameList(QStandardItemModel* model, int role, const QStringList& names);

#endif
