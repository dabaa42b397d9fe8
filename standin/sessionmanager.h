#ifndef SESSIONMANAGER_H
#define SESSIONMANAGER_H

#include "requesthandler.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include <atomic>

class Hooks;
class MondrelConnection;
class ServiceStore;

// The stand-in's accepted links, on the main thread: each record a link
// brings is answered (hooks first), relayed when the link is half of a
// tunnel, or kept; pushes go to the user's logged-in link.
class SessionManager : public QObject, public SessionHost
{
    Q_OBJECT

public:
    static constexpr int TunnelLifetimeMs = 30000;
    // An older session replaced by a new login is told to log out, then closed.
    static constexpr int ReplacedLinkGraceMs = 1000;

    SessionManager(ServiceStore& store, Hooks& hooks, const QString& address, const QByteArray& publicKey,
                   QObject* parent = nullptr);
    ~SessionManager() override;

    // Takes an accepted link before it starts reading. Any thread (the
    // acceptor calls it on the io thread): its records are queued to ours.
    void adopt(const QSharedPointer<MondrelConnection>& link, const QString& seenAddress);
    // Any thread: whether the user has a logged-in link, and a push made on
    // our thread later (the UDP meeting point tells peers this way).
    bool isOnlineFromAnyThread(const QString& user) const;
    void pushFromAnyThread(const QString& user, const MtkConfig& record);
    // Closes every link of the user (all = false: the logged-in one only).
    int dropUser(const QString& user, bool all);
    void closeAll();
    QJsonArray describe() const;

    // SessionHost
    bool isOnline(const QString& user) const override;
    bool push(const QString& user, const MtkConfig& record) override;
    void bindMain(SessionState& session, const QString& user) override;
    bool openTunnel(SessionState& opener, const MtkConfig& request, const QString& peer) override;
    void joinTunnel(SessionState& acceptor, const MtkConfig& request, const QString& tunnelId) override;
    QString serverAddress() const override { return m_address; }
    QByteArray serverPublicKey() const override { return m_publicKey; }

private:
    struct Session;
    struct PendingTunnel;

    void registerLink(quint64 id, const QSharedPointer<MondrelConnection>& link, const QString& seenAddress);
    void onRecord(quint64 id, const QString& recordId);
    void onEnded(quint64 id);
    void send(quint64 id, const MtkConfig& record, int delayMs = 0);
    Session* session(quint64 id) const;
    static QString fold(const QString& user) { return user.toCaseFolded(); }

    ServiceStore& m_store;
    Hooks& m_hooks;
    RequestHandler m_handler;
    QString m_address;
    QByteArray m_publicKey;
    std::atomic<quint64> m_nextId{1};
    QHash<quint64, Session*> m_sessions;
    QHash<QString, quint64> m_mainByUser; // folded name -> session
    mutable QMutex m_onlineLock;
    QSet<QString> m_online; // folded names, readable from any thread
    QHash<QString, PendingTunnel*> m_tunnels;
};

#endif
