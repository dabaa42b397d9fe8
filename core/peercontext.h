#ifndef PEERCONTEXT_H
#define PEERCONTEXT_H

#include "mtkconfig.h"

#include <QMutex>
#include <QSharedPointer>

#include <atomic>
#include <functional>

class IOCommandsTower;
class OmbrixAccount;

// What a connection pool and all of its routines share: the account that
// signs and answers for this side, the mailboxes records come from and go
// to, and the receiver of buffered parts, given by whoever makes the pool
// (the hub gives its own). Unset, there is no account and no mailbox, so no
// link is made or accepted. Read on every thread the routines run on;
// changes reach links already made.
class PeerContext
{
public:
    using AccountSource = std::function<QSharedPointer<OmbrixAccount>()>;
    using BufferedCommandHandler = std::function<void(const MtkConfig& record)>;

    QSharedPointer<OmbrixAccount> account() const;
    void setAccountSource(AccountSource source);

    IOCommandsTower* commandsTower() const;
    void setCommandsTower(IOCommandsTower* tower);

    // False when no receiver is set: the record is then dropped.
    bool handBufferedCommand(const MtkConfig& record) const;
    void setBufferedCommandHandler(BufferedCommandHandler handler);

    // Set while the pool stops: routines give up between their steps.
    bool isShuttingDown() const { return m_shuttingDown.load(); }
    void setShuttingDown(bool shuttingDown) { m_shuttingDown.store(shuttingDown); }

private:
    mutable QMutex m_mutex;
    AccountSource m_accountSource;
    IOCommandsTower* m_commandsTower = nullptr;
    BufferedCommandHandler m_bufferedHandler;
    std::atomic<bool> m_shuttingDown{false};
};

#endif
