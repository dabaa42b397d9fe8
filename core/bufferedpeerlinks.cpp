#include "bufferedpeerlinks.h"

#include "iocommandstower.h"
#include "ivhost.h"
#include "mainclass.h"

HostPeerLinks::HostPeerLinks(IVHost* host)
    : m_host(host)
{
}

bool HostPeerLinks::isConnectionActive(const QString& connectionId)
{
    IVHost* host = m_host;
    return host && !connectionId.isEmpty() && host->isConnectionActive(connectionId);
}

QString HostPeerLinks::createConnection(const QString& user)
{
    IVHost* host = m_host;
    return host ? host->createConnection(user, false) : QString();
}

void HostPeerLinks::sendCommand(const MtkConfig& record, const QString& user, const QString& connectionId)
{
    if (IVHost* host = m_host) {
        host->sendCommand(record, user, false, connectionId);
        return;
    }
    // What the host's sendCommand does.
    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    MtkConfig copy = record;
    copy.SetValue(QStringLiteral("binary"), true);
    hub->commandTower()->putOutputCommand(copy, user, false, connectionId);
}
