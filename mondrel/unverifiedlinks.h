#ifndef UNVERIFIEDLINKS_H
#define UNVERIFIEDLINKS_H

#include "mondrel_global.h"

#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <deque>

class TcpConnection;

// The accepted links whose other end has not proved who it is yet, held
// under a cap per address and one in all: each costs a descriptor and
// memory without having shown a right to them. Past a cap the oldest such
// link is closed, so a newcomer (a client about to log in) always gets in.
// Links that were verified, closed or dropped leave the count by themselves.
class MONDREL_EXPORT UnverifiedLinks
{
public:
    UnverifiedLinks(int perAddress, int total);

    void setCaps(int perAddress, int total);
    // Counts a link just accepted (reading already) and closes, with a
    // debug line, the oldest unverified links over either cap. Any thread.
    void admit(const QSharedPointer<TcpConnection>& link);
    // The links counted now.
    int count();

private:
    struct Entry
    {
        QWeakPointer<TcpConnection> link;
        QString address;
    };

    void pruneLocked();

    QMutex m_mutex;
    std::deque<Entry> m_entries; // oldest first
    int m_perAddress;
    int m_total;
};

#endif
