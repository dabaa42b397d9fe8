/*
 * Keeps the per-link state that several threads share. The user name, auth challenge and
 * connection id are read and written under one mutex, and each accessor copies the value while
 * holding it; the type and the flags are atomics. noteSent drops ping and pong records before
 * touch stamps the time, so idleSeconds counts from the last real command.
 */
#include "connectionbookkeeping.h"

#include <QMutexLocker>
#include <QUuid>

// The idle clock starts at construction, so a link that has sent nothing ages from the moment it
// was made.
ConnectionBookkeeping::ConnectionBookkeeping()
    : m_lastCommandTime(QDateTime::currentDateTime())
{
}

QString ConnectionBookkeeping::userName() const
{
    QMutexLocker locker(&m_mutex);
    return m_userName;
}

void ConnectionBookkeeping::setUserName(const QString& name)
{
    QMutexLocker locker(&m_mutex);
    m_userName = name;
}

void ConnectionBookkeeping::noteSent(const MtkConfig& record)
{
    const QString command = record.gv(QStringLiteral("command"));
    if (command == QLatin1String("ping") || command == QLatin1String("pong"))
        return;
    touch();
}

void ConnectionBookkeeping::touch()
{
    // The clock is read before the lock is taken, so the locked section stays short.
    const QDateTime now = QDateTime::currentDateTime();
    QMutexLocker locker(&m_mutex);
    m_lastCommandTime = now;
}

int ConnectionBookkeeping::idleSeconds() const
{
    QDateTime last;
    {
        QMutexLocker locker(&m_mutex);
        last = m_lastCommandTime;
    }
    // The time is copied under the lock and the difference is worked out outside it: a last
    // command at 10:00:00 read at 10:00:45 gives 45.
    return static_cast<int>(last.secsTo(QDateTime::currentDateTime()));
}

QByteArray ConnectionBookkeeping::authString() const
{
    QMutexLocker locker(&m_mutex);
    return m_authString;
}

void ConnectionBookkeeping::setAuthString(const QByteArray& challenge)
{
    QMutexLocker locker(&m_mutex);
    m_authString = challenge;
}

void ConnectionBookkeeping::generateConnectionId()
{
    // The id is made before the lock is taken, so only the assignment happens under it.
    const QString id = QUuid::createUuid().toString();
    QMutexLocker locker(&m_mutex);
    m_connectionId = id;
}

QString ConnectionBookkeeping::connectionId() const
{
    QMutexLocker locker(&m_mutex);
    return m_connectionId;
}
