/*
 * Forwards each peer-link call to the host given at construction. With a null host, no connection
 * counts as active, creation yields an empty id, and a record to send is only logged.
 */
#include "bufferedpeerlinks.h"

#include "ivhost.h"

#include <QDebug>

HostPeerLinks::HostPeerLinks(IVHost* host)
    : m_host(host)
{
}

bool HostPeerLinks::isConnectionActive(const QString& connectionId)
{
    // An empty id is refused before the host is asked.
    return m_host && !connectionId.isEmpty() && m_host->isConnectionActive(connectionId);
}

QString HostPeerLinks::createConnection(const QString& user)
{
    return m_host ? m_host->createConnection(user, false) : QString();
}

void HostPeerLinks::sendCommand(const MtkConfig& record, const QString& user, const QString& connectionId)
{
    if (m_host)
        m_host->sendCommand(record, user, false, connectionId);
    else
        qDebug() << "HostPeerLinks: no host; the record for" << user << "is dropped";
}
