/*
 * Each IVConnection call goes to the bookkeeping object, to the Link base, or to both, with the
 * bookkeeping first. Sends note the outgoing record in the bookkeeping before the link gets it.
 * The closed state, authentication, names and ids live only in the bookkeeping. Connection state
 * combines both: the bookkeeping's closed flag overrides whatever the link reports.
 */
#ifndef PEERLINKADAPTER_H
#define PEERLINKADAPTER_H

#include "connectionbookkeeping.h"
#include "ivconnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <QDateTime>

// The peer-link side shared by the TCP and the UDP adapter: IVConnection
// over one of the library's links, with the bookkeeping the pool keeps per
// link. The adapters add only what differs.
template <class Link>
class PeerLinkAdapter : public Link, public IVConnection
{
public:
    PeerLinkAdapter(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent)
        : Link(io, strand, parent)
    {
    }

    QString getUserName() const override { return m_book.userName(); }
    void setUserName(QString name) override { m_book.setUserName(name); }
    int getConnectionType() const override { return m_book.connectionType(); }
    void setConnectionType(int type) override { m_book.setConnectionType(type); }

    bool closeConnection() override
    {
        // The link is marked closed before the disconnect, so isConnected and isClosed report it
        // while the link is still closing.
        m_book.setClosed();
        this->disconnectFromHost();
        return true;
    }

    void pushCommand(MtkConfig record) override
    {
        m_book.noteSent(record);
        Link::pushCommand(record);
    }

    // Fetching does not touch the bookkeeping; only sends are noted.
    MtkConfig getCommand(QString id, int timeoutMs) override { return Link::getCommand(id, timeoutMs); }

    MtkConfig sendCommand(MtkConfig record, int timeoutMs) override
    {
        m_book.noteSent(record);
        return Link::sendCommand(record, timeoutMs);
    }

    int getIdleTime() const override { return m_book.idleSeconds(); }

    int getSocketIdleTime() const override
    {
        // Seconds from the link's last socket activity to now, cut to int; a timestamp in the
        // future gives a negative value.
        return static_cast<int>(this->getLastActiveSocketTime().secsTo(QDateTime::currentDateTime()));
    }

    bool isConnected() const override { return !m_book.isClosed() && Link::isConnected(); }
    bool isClosed() const override { return m_book.isClosed(); }
    void setClosed() override { m_book.setClosed(); }
    void setAuthString(QByteArray challenge) override { m_book.setAuthString(challenge); }
    QByteArray getAuthString() const override { return m_book.authString(); }
    bool isAuthenticated() const override { return m_book.isAuthenticated(); }
    void setAuthenticated(bool authenticated) override
    {
        m_book.setAuthenticated(authenticated);
        // Only then may the peer send records of any size.
        if (authenticated)
            this->setPeerVerified();
    }
    void generateConnectionId() override { m_book.generateConnectionId(); }
    QString getConnectionId() const override { return m_book.connectionId(); }

protected:
    ConnectionBookkeeping m_book;
};

#endif
