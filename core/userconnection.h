#ifndef USERCONNECTION_H
#define USERCONNECTION_H

#include "connectionpool.h"
#include "ivconnection.h"
#include "linkkind.h"
#include "mtkconfig.h"

#include <boost/asio/io_context.hpp>

#include <QByteArray>
#include <QEnableSharedFromThis>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>

class MondrelConnection;
class OmbrixAccount;
class PeerContext;
class UdpTower;
class VTcpConnection;

// One entry of the connection pool: makes or accepts one link to another
// user by one of its routines, proves this user's identity to the other end
// or checks the peer's proof, and then receives what arrives on the link,
// answering "ping" and the authentication requests itself and handing on
// the rest once the peer is known. Never started as a thread: its routine
// runs on the caller's thread. What arrives is handled on the io thread,
// which delivered it, as long as nothing there waits (an acknowledgement of
// a buffered part only wakes its sender); authentication and buffered parts
// go to the thread the entry lives in, and whatever arrives behind them
// follows them there, so records keep their order.
class UserConnection : public QThread, public QEnableSharedFromThis<UserConnection>, public ConnectionPoolEntry
{
    Q_OBJECT

public:
    explicit UserConnection(boost::asio::io_context& io, QObject* parent = nullptr);
    ~UserConnection() override;

    // Set by the pool before the routine runs.
    void setMode(const QString& mode);
    QString getMode() const;
    void setUdpTower(const QSharedPointer<UdpTower>& tower);
    void setPeerName(const QString& peer);
    QString getPeerName() const;
    // Tunnel id ("accepttunnel") or UDP session id ("acceptudp").
    void setLinkId(const QString& linkId);
    // The pool's shared settings; without them there is no account and no mailbox.
    void setContext(const QSharedPointer<PeerContext>& context);

    // Runs the routine of the mode; success shows as a connected link in getConnection().
    void connectionRoutine();
    // The "accepttcp" routine, run by the listener on the io thread.
    void acceptTcp(QSharedPointer<VTcpConnection> connection);

    bool isBusy() const override { return m_busy.load(); }
    QSharedPointer<IVConnection> getConnection() const override;

signals:
    void signalConnectionRoutineEnded();
    void signalConnectArrivedTcpConnection();

public slots:
    void slotCommandReceived(QString id, QString command);

private:
    bool connectServer(const QString& user);
    bool connectDirect(const QString& user);
    bool connectTcpDirect(const QString& user, const MtkConfig& hostInfo);
    bool connectUdpDirect(const QString& user, const MtkConfig& hostInfo);
    bool connectTcpTunnel(const QString& user, const MtkConfig& hostInfo);
    bool acceptTunnel(const QString& tunnelId, const QString& sender);
    bool acceptUdp(const QString& sender, const QString& sessionId);

    template <class Adapter>
    QSharedPointer<Adapter> makeAdapter();
    // Signs the other end's challenge with this user's key and has it verified.
    bool proveIdentity(MondrelConnection* link);
    void finishLink(const QSharedPointer<IVConnection>& link, LinkKind kind, const QString& user, bool authenticated,
                    const char* debugLine);
    void setConnection(const QSharedPointer<IVConnection>& link);
    // Receives what link announces, from then on.
    void listenTo(MondrelConnection* link);
    void receive(QObject* linkObject, const QString& id, const QString& command);
    void handle(QObject* linkObject, const QString& id, const QString& command);
    // A "User::bufferedCommand" record on the io thread, nothing handed over before it.
    void receiveBuffered(QObject* linkObject, const QString& id);
    // The link whose QObject side linkObject is, while it is this entry's.
    QSharedPointer<IVConnection> currentLink(QObject* linkObject);
    void handOnBuffered(const MtkConfig& record, IVConnection* link);

    MtkConfig getAuthenticationString(const MtkConfig& request, IVConnection* link);
    MtkConfig authenticateUser(const MtkConfig& request, IVConnection* link);
    void handOn(MtkConfig record, IVConnection* link, bool buffered);

    QSharedPointer<OmbrixAccount> account() const;
    bool giveUp() const;

    QSharedPointer<UdpTower> m_udpTower;
    boost::asio::io_context& m_ioService;
    QString m_peerName;
    QString m_linkId;
    QString m_mode;
    std::atomic<bool> m_busy{false};
    QSharedPointer<IVConnection> m_connection;

    // The link's QObject side, compared (never dereferenced) with the sender of a call.
    QObject* m_connectionObject = nullptr;
    QSharedPointer<PeerContext> m_context;
    mutable QMutex m_mutex;
    // Announcements handed to this entry's thread and not yet handled there.
    std::atomic<int> m_handedOver{0};
};

#endif
