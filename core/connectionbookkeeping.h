#ifndef CONNECTIONBOOKKEEPING_H
#define CONNECTIONBOOKKEEPING_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <atomic>

// What the TCP and UDP adapters keep about a link beside the link itself.
// The routines write it on one thread while the pool, the keep-alive and the
// host interface read it on others, so the flags are atomic and the texts
// sit behind a lock.
class ConnectionBookkeeping
{
public:
    ConnectionBookkeeping();

    QString userName() const;
    void setUserName(const QString& name);
    int connectionType() const { return m_connectionType.load(); }
    void setConnectionType(int type) { m_connectionType.store(type); }

    // Keep-alives do not count as use, so a link kept up only by them still ages.
    void noteSent(const MtkConfig& record);
    void touch();
    int idleSeconds() const;

    // Once closed, always closed: a closed link is never reused.
    bool isClosed() const { return m_closed.load(); }
    void setClosed() { m_closed.store(true); }

    QByteArray authString() const;
    void setAuthString(const QByteArray& challenge);
    bool isAuthenticated() const { return m_authenticated.load(); }
    void setAuthenticated(bool authenticated) { m_authenticated.store(authenticated); }

    void generateConnectionId();
    QString connectionId() const;

private:
    mutable QMutex m_mutex;
    QString m_userName;
    std::atomic<int> m_connectionType{1};
    QDateTime m_lastCommandTime;
    std::atomic<bool> m_closed{false};
    QByteArray m_authString;
    std::atomic<bool> m_authenticated{false};
    QString m_connectionId;
};

#endif
