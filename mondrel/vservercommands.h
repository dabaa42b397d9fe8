#ifndef VSERVERCOMMANDS_H
#define VSERVERCOMMANDS_H

#include "connectionarg.h"
#include "mondrel_global.h"
#include "mtkconfig.h"
#include "vdatastructure.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class OmbrixAccount;

// Requests to the service made over a link. Each blocks for at most the
// request time-out and reports failure as false or an empty value; a null or
// closed link fails at once.
class MONDREL_EXPORT VServerCommands
{
public:
    static bool Login(const QString& user, const QString& password, ConnectionArg connection);
    static bool Ping(ConnectionArg connection);
    static bool UpdateUserStatus(int status, ConnectionArg connection);
    // The address the server saw; "" on failure.
    static QString SendHostInformation(const QString& addresses, int port, ConnectionArg connection);
    static QString getAccount(ConnectionArg connection);
    static QDateTime getLastAccountSaveTime(ConnectionArg connection);
    static bool saveAccount(const QString& text, ConnectionArg connection);
    static bool setPassword(const QByteArray& derived, ConnectionArg connection);

    static QByteArray GetAuthenticationString(ConnectionArg connection);
    static bool VerifyUser(const QString& user, const QByteArray& signature, ConnectionArg connection);

    static bool InitTunnelConnection(const QString& own, const QString& peer, ConnectionArg connection);
    static bool AcceptTunnelConnection(const QString& tunnelId, ConnectionArg connection);

    // {"tcpPort", "addresses"} or an empty record.
    static MtkConfig getUserHostInfo(const QString& user);
    static QList<MtkConfig> getExchangeCommands(ConnectionArg connection);
    static bool sendExchangeCommand(const QString& receiver, const MtkConfig& record,
                                    QSharedPointer<OmbrixAccount> account);
    static MtkConfig prepareExchangeCommand(const QString& user, const MtkConfig& record,
                                            QSharedPointer<OmbrixAccount> account);

    static bool ConnectToUser(const QString& user, const QString& own);
    static bool DisconnectFromUser(const QString& a, const QString& b);
    static QStringList GetConnectedUsers(ConnectionArg connection);
    static bool updateVCard(const QString& text, ConnectionArg connection);
    // The followers stream; empty when there are none or on failure.
    static QByteArray getFollowers(const QString& user);
};

#endif
