/*
 * Deletes the object now when its thread is missing, the caller's or stopped; otherwise it goes
 * through deleteLater.
 */
#include "ownthreaddeleter.h"

#include <QObject>
#include <QThread>

void deleteOnOwnThread(QObject* object)
{
    if (!object)
        return;
    QThread* owner = object->thread();
    if (!owner || owner == QThread::currentThread() || !owner->isRunning())
        delete object;
    else
        object->deleteLater();
}
