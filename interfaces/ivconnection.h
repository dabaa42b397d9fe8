#ifndef IVCONNECTION_H
#define IVCONNECTION_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// A link to another user as the pool, the connection routines and the
// keep-alive see it, whatever carries it (TCP, UDP, a tunnel through the
// server). Deleting through this interface destroys the whole link object.
class IVConnection
{
public:
    virtual ~IVConnection() {}

    virtual QString getUserName() const = 0;
    virtual void setUserName(QString name) = 0;
    // 0: a link made for the server side of an exchange; 1: a link to a user.
    virtual int getConnectionType() const = 0;
    virtual void setConnectionType(int type) = 0;
    virtual bool closeConnection() = 0;
    // Sends without waiting; any command but "ping" and "pong" counts as use.
    virtual void pushCommand(MtkConfig record) = 0;
    virtual MtkConfig getCommand(QString id, int timeoutMs) = 0;
    virtual MtkConfig sendCommand(MtkConfig record, int timeoutMs) = 0;
    // Seconds since this side last sent something other than "ping"/"pong".
    virtual int getIdleTime() const = 0;
    // Seconds since any record crossed the socket.
    virtual int getSocketIdleTime() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isClosed() const = 0;
    virtual void setClosed() = 0;
    // The challenge this side handed to the peer.
    virtual void setAuthString(QByteArray challenge) = 0;
    virtual QByteArray getAuthString() const = 0;
    virtual bool isAuthenticated() const = 0;
    virtual void setAuthenticated(bool authenticated) = 0;
    virtual void generateConnectionId() = 0;
    virtual QString getConnectionId() const = 0;
};

Q_DECLARE_INTERFACE(IVConnection, "IVConnection")

#endif
