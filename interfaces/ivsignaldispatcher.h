#ifndef IVSIGNALDISPATCHER_H
#define IVSIGNALDISPATCHER_H

#include <QString>

// The events a plug-in may raise through the host.
class IVSignalDispatcher
{
public:
    virtual ~IVSignalDispatcher() {}

    virtual void userStatusChanged(int status) = 0;
    virtual void newContactAdded(QString user) = 0;
    virtual void contactEdited(QString user) = 0;
    virtual void contactDeleted(QString user) = 0;
    virtual void personalDataChanged() = 0;
};

#endif
