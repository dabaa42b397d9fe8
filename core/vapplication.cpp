#include "vapplication.h"

#include <QSessionManager>

VApplication::VApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Otherwise Qt closes every window itself when the session ends, before
    // the window's quit path could save and log out.
    QGuiApplication::setFallbackSessionManagementEnabled(false);
    // Direct: the session manager expects the answer before the signal returns.
    connect(this, &QGuiApplication::commitDataRequest,
            this, &VApplication::slotCommitDataRequest, Qt::DirectConnection);
}

void VApplication::slotCommitDataRequest(QSessionManager& manager)
{
    Q_UNUSED(manager)
    emit signalQuitApp();
}
