#ifndef CONTACTPANEROWS_H
#define CONTACTPANEROWS_H

#include "vdatastructure.h"

#include <QString>
#include <Qt>

// What a row of the widget contacts pane holds, shared by the pane that
// writes the rows and the delegate that paints them.
namespace ContactPaneRows {

enum Role {
    UserRole = Qt::UserRole + 1,
    // A fresh unique text on every change, so the view repaints the row.
    RefreshRole,
    // Transfer progress in percent; -1 while there is no transfer.
    UploadRole,
    DownloadRole
};

// A contact node's "status" (decimal); 0, off-line, when missing.
inline int status(const VDataStructurePtr& contact)
{
    return contact ? contact->gv(QStringLiteral("status")).toInt(nullptr, 10) : 0;
}

// The row's text, never painted: its sort key, the status digit first so
// that the rows of one status stay together, then the user name.
inline QString sortKey(int status, const QString& user)
{
    return QStringLiteral("0") + QString::number(status) + user;
}

} // namespace ContactPaneRows

#endif
