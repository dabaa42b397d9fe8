/*
 * Keeps an oldest-first list of weak references to accepted TCP links, each with the remote
 * address it came from, and closes the oldest links once a per-address or overall cap is passed.
 * The list is guarded by a mutex. Both admit and count first drop entries whose link is freed,
 * verified or disconnected. admit then appends the newcomer, picks the links to evict, and
 * disconnects them only after releasing the mutex. Because the list holds weak references, it
 * never keeps a link alive.
 */
#include "unverifiedlinks.h"

#include "mtcpsocket.h"
#include "tcpconnection.h"

#include <QDebug>
#include <QList>
#include <QMutexLocker>

// Caps below 1 become 1. The newcomer is last in the list, so even at a cap of 1 it is never the
// one evicted.
UnverifiedLinks::UnverifiedLinks(int perAddress, int total)
    : m_perAddress(qMax(1, perAddress))
    , m_total(qMax(1, total))
{
}

void UnverifiedLinks::setCaps(int perAddress, int total)
{
    QMutexLocker locker(&m_mutex);
    m_perAddress = qMax(1, perAddress);
    m_total = qMax(1, total);
}

void UnverifiedLinks::pruneLocked()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // A freed link gives a null strong reference and is dropped like a verified or
        // disconnected one.
        const QSharedPointer<TcpConnection> link = it->link.toStrongRef();
        if (!link || link->isPeerVerified() || !link->isConnected())
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void UnverifiedLinks::admit(const QSharedPointer<TcpConnection>& link)
{
    if (!link)
        return;
    boost::system::error_code ec;
    const auto peer = link->getSocket()->socket().remote_endpoint(ec);
    // A link that is gone already is pruned below whatever its address.
    const QString address = ec ? QString() : QString::fromStdString(peer.address().to_string());
    QList<QSharedPointer<TcpConnection>> closing;
    {
        QMutexLocker locker(&m_mutex);
        pruneLocked();
        // An endpoint that could not be read gives an empty address, so all such links share one
        // per-address count.
        m_entries.push_back(Entry{link, address});
        int fromAddress = 0;
        for (const Entry& entry : m_entries)
            fromAddress += entry.address == address ? 1 : 0;
        // These counts are taken before eviction so the debug line reports what was seen. Example:
        // with a per-address cap of 2 and three entries from one address, 3 is reported, the
        // oldest of them is closed and 2 remain.
        const int seenFromAddress = fromAddress;
        const int seen = static_cast<int>(m_entries.size());
        // Oldest first: from this address while it is over its cap, then from
        // any address while all of them together are.
        for (auto it = m_entries.begin(); it != m_entries.end() && fromAddress > m_perAddress;) {
            if (it->address == address) {
                closing.append(it->link.toStrongRef());
                it = m_entries.erase(it);
                --fromAddress;
            } else {
                ++it;
            }
        }
        // Popping from the front stops at m_total, which is at least 1, so the newcomer at the
        // back survives.
        while (static_cast<int>(m_entries.size()) > m_total) {
            closing.append(m_entries.front().link.toStrongRef());
            m_entries.pop_front();
        }
        if (!closing.isEmpty())
            qDebug().noquote() << QStringLiteral("UnverifiedLinks: %1 accepted links (%2 from %3) have not proved who "
                                                 "they are; closing the %4 oldest")
                                      .arg(seen)
                                      .arg(seenFromAddress)
                                      .arg(address)
                                      .arg(closing.size());
    }
    // Outside the lock: the end of a link is reported to its slots.
    for (const QSharedPointer<TcpConnection>& old : qAsConst(closing)) {
        // A link freed after eviction has a null strong reference and is skipped.
        if (old)
            old->disconnectFromHost();
    }
}

int UnverifiedLinks::count()
{
    QMutexLocker locker(&m_mutex);
    pruneLocked();
    return static_cast<int>(m_entries.size());
}
