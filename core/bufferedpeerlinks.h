#ifndef BUFFEREDPEERLINKS_H
#define BUFFEREDPEERLINKS_H

#include "mtkconfig.h"

#include <QString>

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

// The production links: connections are asked of the host interface, and
// records go out through it to the connection pool. Without a host no
// connection can be had, so records for peers go to the exchange store, and
// what would go out on a link is dropped.
class HostPeerLinks : public BufferedPeerLinks
{
public:
    explicit HostPeerLinks(IVHost* host = nullptr);

    bool isConnectionActive(const QString& connectionId) override;
    QString createConnection(const QString& user) override;
    void sendCommand(const MtkConfig& record, const QString& user, const QString& connectionId) override;

private:
    IVHost* const m_host;
};

#endif
