#ifndef REQUESTHANDLER_H
#define REQUESTHANDLER_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class Hooks;
class ServiceStore;
struct StoredUser;

// What the stand-in knows of the link a request came on.
struct SessionState
{
    quint64 id = 0;
    QString user;      // the user the link speaks for; empty until it proved one
    bool main = false; // the user's logged-in link, where pushes go
    QByteArray challenge;
    QString seenAddress;
};

// The link side of the stand-in, as the request logic needs it.
class SessionHost
{
public:
    virtual ~SessionHost() = default;
    virtual bool isOnline(const QString& user) const = 0;
    // Pushes to the user's logged-in link; false when the user is off-line.
    virtual bool push(const QString& user, const MtkConfig& record) = 0;
    // Makes session the user's logged-in link; an older one is ended.
    virtual void bindMain(SessionState& session, const QString& user) = 0;
    // Announces a tunnel to peer; the opener's reply comes when the peer joins.
    virtual bool openTunnel(SessionState& opener, const MtkConfig& request, const QString& peer) = 0;
    // Joins a pending tunnel and answers both ends itself.
    virtual void joinTunnel(SessionState& acceptor, const MtkConfig& request, const QString& tunnelId) = 0;
    virtual QString serverAddress() const = 0;
    virtual QByteArray serverPublicKey() const = 0;
};

// The service's answers: a request record and its link in, a reply out.
class RequestHandler
{
public:
    enum class Outcome { Reply, NoReply };

    RequestHandler(ServiceStore& store, Hooks& hooks, SessionHost& host);

    Outcome handle(const MtkConfig& request, SessionState& session, MtkConfig* reply);
    // A user's logged-in link ended: the linked users see "0".
    void userWentOffline(const QString& user);

private:
    using Handler = bool (RequestHandler::*)(const MtkConfig&, SessionState&, MtkConfig&);

    StoredUser* sessionUser(const SessionState& session);
    void pushStatus(const QString& user, const QString& status);
    QString statusOf(const QString& name) const;

    bool login(const MtkConfig&, SessionState&, MtkConfig&);
    bool updateUserStatus(const MtkConfig&, SessionState&, MtkConfig&);
    bool sendHostInformation(const MtkConfig&, SessionState&, MtkConfig&);
    bool getAccount(const MtkConfig&, SessionState&, MtkConfig&);
    bool getLastAccountSaveTime(const MtkConfig&, SessionState&, MtkConfig&);
    bool saveAccount(const MtkConfig&, SessionState&, MtkConfig&);
    bool setPassword(const MtkConfig&, SessionState&, MtkConfig&);
    bool getUserHostInfo(const MtkConfig&, SessionState&, MtkConfig&);
    bool getExchangeCommands(const MtkConfig&, SessionState&, MtkConfig&);
    bool sendExchangeCommand(const MtkConfig&, SessionState&, MtkConfig&);
    bool connectToUser(const MtkConfig&, SessionState&, MtkConfig&);
    bool disconnectFromUser(const MtkConfig&, SessionState&, MtkConfig&);
    bool getConnectedUsers(const MtkConfig&, SessionState&, MtkConfig&);
    bool updateVCard(const MtkConfig&, SessionState&, MtkConfig&);
    bool getFollowers(const MtkConfig&, SessionState&, MtkConfig&);
    bool getUserStatus(const MtkConfig&, SessionState&, MtkConfig&);
    bool getUserVCard(const MtkConfig&, SessionState&, MtkConfig&);
    bool getUserAvatar(const MtkConfig&, SessionState&, MtkConfig&);
    bool findUser(const MtkConfig&, SessionState&, MtkConfig&);
    bool getPrivacySettings(const MtkConfig&, SessionState&, MtkConfig&);
    bool updatePrivacySettings(const MtkConfig&, SessionState&, MtkConfig&);
    bool getOmbrixPlugins(const MtkConfig&, SessionState&, MtkConfig&);
    bool checkOmbrixUpdate(const MtkConfig&, SessionState&, MtkConfig&);
    bool checkPluginUpdate(const MtkConfig&, SessionState&, MtkConfig&);
    bool getAds(const MtkConfig&, SessionState&, MtkConfig&);
    bool getUserIp(const MtkConfig&, SessionState&, MtkConfig&);
    bool getServerPublicKey(const MtkConfig&, SessionState&, MtkConfig&);
    bool getUserPublicKey(const MtkConfig&, SessionState&, MtkConfig&);
    bool getDirectoryKey(const MtkConfig&, SessionState&, MtkConfig&);

    bool getAuthenticationString(const MtkConfig&, SessionState&, MtkConfig&);
    bool authenticateUser(const MtkConfig&, SessionState&, MtkConfig&);

    ServiceStore& m_store;
    Hooks& m_hooks;
    SessionHost& m_host;
    QHash<QString, Handler> m_handlers;
};

#endif
