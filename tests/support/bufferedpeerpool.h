#ifndef BUFFEREDPEERPOOL_H
#define BUFFEREDPEERPOOL_H

#include "bufferedcommands.h"
#include "bufferedpeerlinks.h"
#include "peerpool.h"

#include <memory>

// A pool's peer links as the host interface gives them: the pool and its mailbox.
class PoolLinks : public BufferedPeerLinks
{
public:
    PoolLinks(ConnectionsThread* pool, IOCommandsTower* tower)
        : m_pool(pool)
        , m_tower(tower)
    {
    }
    bool isConnectionActive(const QString& id) override { return m_pool->isConnectionActive(id); }
    QString createConnection(const QString& user) override { return m_pool->getOrCreateConnection(user, false, true); }
    void sendCommand(const MtkConfig& record, const QString& user, const QString& id) override
    {
        MtkConfig copy = record;
        copy.SetValue(QStringLiteral("binary"), true);
        m_tower->putOutputCommand(copy, user, false, id);
    }

private:
    ConnectionsThread* m_pool;
    IOCommandsTower* m_tower;
};

// Another user's client as far as buffered records go: a pool on its own
// thread with a sender and receiver of buffered records over it. Started.
struct BufferedPeerPool : PeerPool
{
    BufferedPeerPool(boost::asio::io_context& io, const QSharedPointer<OmbrixAccount>& account)
        : PeerPool(io, account)
    {
        BufferedCommands::Environment environment;
        environment.account = [account] { return account; };
        environment.inputMailbox = &tower;
        environment.links = std::make_shared<PoolLinks>(pool.get(), &tower);
        buffered.reset(new BufferedCommands(environment));
        BufferedCommands* receiver = buffered.get();
        pool->setBufferedCommandHandler([receiver](const MtkConfig& record) { receiver->onBufferedCommand(record); });
        start();
    }

    ~BufferedPeerPool()
    {
        pool->setBufferedCommandHandler(PeerContext::BufferedCommandHandler());
        buffered.reset();
    }

    std::unique_ptr<BufferedCommands> buffered;
};

#endif
