/*
 * Each getter and setter takes one mutex. The account source and the buffered handler are copied
 * out under it and called after it is released, so a slow call, or one that reaches back into this
 * context, blocks nothing else.
 */
#include "peercontext.h"

#include <QMutexLocker>

QSharedPointer<OmbrixAccount> PeerContext::account() const
{
    AccountSource source;
    {
        QMutexLocker locker(&m_mutex);
        source = m_accountSource;
    }
    // An unset source yields a null account.
    return source ? source() : QSharedPointer<OmbrixAccount>();
}

void PeerContext::setAccountSource(AccountSource source)
{
    QMutexLocker locker(&m_mutex);
    m_accountSource = std::move(source);
}

IOCommandsTower* PeerContext::commandsTower() const
{
    QMutexLocker locker(&m_mutex);
    return m_commandsTower;
}

void PeerContext::setCommandsTower(IOCommandsTower* tower)
{
    QMutexLocker locker(&m_mutex);
    m_commandsTower = tower;
}

bool PeerContext::handBufferedCommand(const MtkConfig& record) const
{
    BufferedCommandHandler handler;
    {
        QMutexLocker locker(&m_mutex);
        handler = m_bufferedHandler;
    }
    if (!handler)
        return false;
    handler(record);
    return true;
}

void PeerContext::setBufferedCommandHandler(BufferedCommandHandler handler)
{
    QMutexLocker locker(&m_mutex);
    m_bufferedHandler = std::move(handler);
}
