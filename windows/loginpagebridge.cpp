/*
 * Relays the page's backToLogin call as a signal and swallows requests to delete it.
 */
#include "loginpagebridge.h"

#include <QEvent>

LoginPageBridge::LoginPageBridge(QObject* parent)
    : QObject(parent)
{
}

void LoginPageBridge::backToLogin()
{
    emit signalBackToLogin();
}

bool LoginPageBridge::event(QEvent* event)
{
    // Reporting the event as handled keeps QObject from deleting the object.
    if (event->type() == QEvent::DeferredDelete)
        return true;
    return QObject::event(event);
}
