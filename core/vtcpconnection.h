#ifndef VTCPCONNECTION_H
#define VTCPCONNECTION_H

#include "connectionbookkeeping.h"
#include "ivconnection.h"
#include "tcpconnection.h"

// A peer link over TCP: direct, accepted by the listener, or tunnelled
// through the server.
class VTcpConnection : public TcpConnection, public IVConnection
{
    Q_OBJECT
    Q_INTERFACES(IVConnection)

public:
    VTcpConnection(boost::asio::io_context& io, boost::asio::io_context::strand& strand, QObject* parent = nullptr);
    ~VTcpConnection() override;

    QString getUserName() const override;
    void setUserName(QString name) override;
    int getConnectionType() const override;
    void setConnectionType(int type) override;
    bool closeConnection() override;
    void pushCommand(MtkConfig record) override;
    MtkConfig getCommand(QString id, int timeoutMs) override;
    MtkConfig sendCommand(MtkConfig record, int timeoutMs) override;
    int getIdleTime() const override;
    int getSocketIdleTime() const override;
    bool isConnected() const override;
    bool isClosed() const override;
    void setClosed() override;
    void setAuthString(QByteArray challenge) override;
    QByteArray getAuthString() const override;
    bool isAuthenticated() const override;
    void setAuthenticated(bool authenticated) override;
    void generateConnectionId() override;
    QString getConnectionId() const override;

    // The listener's accept: both idle measures start now.
    void markAccepted();

public slots:
    void slotConnectionEnded();

private:
    ConnectionBookkeeping m_book;
};

#endif
