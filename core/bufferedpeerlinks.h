#ifndef BUFFEREDPEERLINKS_H
#define BUFFEREDPEERLINKS_H

#include "mtkconfig.h"

#include <QString>

#include <atomic>

class IVHost;

// The peer connections over which BufferedCommands sends parts and
// acknowledgements. Every operation may be called from any thread.
class BufferedPeerLinks
{
public:
    virtual ~BufferedPeerLinks() {}

    virtual bool isConnectionActive(const QString& connectionId) = 0;
    // Blocks until a new connection to the user exists or cannot be made;
    // its id, or "" on failure.
    virtual QString createConnection(const QString& user) = 0;
    // Queues the record for the user on that connection and returns.
    virtual void sendCommand(const MtkConfig& record, const QString& user, const QString& connectionId) = 0;
};

// The production links: records go out through the hub's command tower to
// the connection pool, connections are asked of the host interface. Until a
// host is set no connection can be made, so records for peers go to the
// exchange store; acknowledgements still go out on the connection the part
// came in on.
class HostPeerLinks : public BufferedPeerLinks
{
public:
    explicit HostPeerLinks(IVHost* host = nullptr);

    bool isConnectionActive(const QString& connectionId) override;
    QString createConnection(const QString& user) override;
    void sendCommand(const MtkConfig& record, const QString& user, const QString& connectionId) override;

private:
    std::atomic<IVHost*> m_host;
};

#endif
