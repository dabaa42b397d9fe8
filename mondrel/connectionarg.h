#ifndef CONNECTIONARG_H
#define CONNECTIONARG_H

#include "mondrelconnection.h"

#include <QSharedPointer>

// Lets a request take a raw link, any shared pointer to one, or null. A
// shared pointer is held for the call, so the link cannot die under it, and
// can be remembered weakly (the login link).
class ConnectionArg
{
public:
    ConnectionArg(std::nullptr_t = nullptr) {}
    ConnectionArg(MondrelConnection* c) : m_connection(c) {}
    template <class T>
    ConnectionArg(const QSharedPointer<T>& c) : m_connection(c.data()), m_shared(c) {}

    MondrelConnection* get() const { return m_connection; }
    bool usable() const { return m_connection && m_connection->isConnected(); }
    // Null when the link was given as a raw pointer.
    QSharedPointer<MondrelConnection> shared() const { return m_shared; }

private:
    MondrelConnection* m_connection = nullptr;
    QSharedPointer<MondrelConnection> m_shared;
};

#endif
