#ifndef PEERPOOL_H
#define PEERPOOL_H

#include "connectionsthread.h"
#include "iocommandstower.h"
#include "ombrixaccount.h"
#include "vtcpserver.h"
#include "workingthread.h"

#include <QSharedPointer>

#include <memory>

// Another user's connection pool in the test's own process, on a thread of
// its own: the far end of the peer links a test makes. Set it up further,
// then start() it.
class PeerPool
{
public:
    PeerPool(boost::asio::io_context& io, const QSharedPointer<OmbrixAccount>& account)
    {
        thread.start();
        pool.reset(new ConnectionsThread(io));
        pool->setCommandsTower(&tower);
        pool->setAccountSource([account] { return account; });
    }

    ~PeerPool()
    {
        pool->quit();
        pool->wait();
        pool.reset();
        thread.quit();
        thread.wait();
    }

    void start()
    {
        pool->moveToThread(&thread);
        pool->start();
    }

    // Once ready, its listener on the test's own address.
    bool listenOn(const QString& address)
    {
        if (!pool->waitForReady(10000))
            return false;
        pool->getTcpServer()->setListenAddress(address);
        return pool->startTcpServer();
    }

    WorkingThread thread;
    IOCommandsTower tower;
    std::unique_ptr<ConnectionsThread> pool;
};

#endif
