/*
 * Sets up and serves one link between the own user and a peer. connectionRoutine picks a way to
 * connect from the mode, peer and link ID set beforehand, and acceptTcp adopts a link that a peer
 * opened. Every finished link is stored under the mutex and wired to receive. receive answers
 * pings and the challenge-and-signature exchange itself, and passes ":::" records and buffered
 * parts, stamped with the link's user, to the PeerContext. Work that may block is queued to this
 * object's thread, and m_handedOver keeps later records from overtaking queued ones.
 */
#include "userconnection.h"

#include "iocommandstower.h"
#include "mtcpsocket.h"
#include "networkutilities.h"
#include "ombrixaccount.h"
#include "ownthreaddeleter.h"
#include "peercontext.h"
#include "peertimeouts.h"
#include "serverlink.h"
#include "serviceport.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vtcpconnection.h"
#include "vudpconnection.h"
#include "vutilities.h"

#include <QDebug>
#include <QMutexLocker>
#include <QUuid>

#include <type_traits>

namespace {

const QString IdKey = QStringLiteral("ID");
const QString CommandKey = QStringLiteral("command");

// A reply carries the request's ID and command, so the peer can match it to what it asked.
MtkConfig replyTo(const MtkConfig& request)
{
    MtkConfig reply;
    reply.sv(IdKey, request.gv(IdKey));
    reply.sv(CommandKey, request.gv(CommandKey));
    return reply;
}

// Returns empty when there is no account, which the connect paths treat as not signed in.
QString ownName(const QSharedPointer<OmbrixAccount>& account)
{
    return account ? account->getUserName() : QString();
}

} // namespace

// Starts with a fresh PeerContext so that account() and giveUp() never dereference a null context.
// setContext refuses null for the same reason.
UserConnection::UserConnection(boost::asio::io_context& io, QObject* parent)
    : QThread(parent)
    , m_ioService(io)
    , m_context(QSharedPointer<PeerContext>::create())
{
}

UserConnection::~UserConnection() = default;

void UserConnection::setMode(const QString& mode)
{
    // Setters and getters take m_mutex because connectionRoutine copies these fields under the
    // same lock.
    QMutexLocker locker(&m_mutex);
    m_mode = mode;
}

QString UserConnection::getMode() const
{
    QMutexLocker locker(&m_mutex);
    return m_mode;
}

void UserConnection::setUdpTower(const QSharedPointer<UdpTower>& tower)
{
    QMutexLocker locker(&m_mutex);
    m_udpTower = tower;
}

void UserConnection::setPeerName(const QString& peer)
{
    QMutexLocker locker(&m_mutex);
    m_peerName = peer;
}

QString UserConnection::getPeerName() const
{
    QMutexLocker locker(&m_mutex);
    return m_peerName;
}

void UserConnection::setLinkId(const QString& linkId)
{
    QMutexLocker locker(&m_mutex);
    m_linkId = linkId;
}

void UserConnection::setContext(const QSharedPointer<PeerContext>& context)
{
    if (!context)
        return;
    QMutexLocker locker(&m_mutex);
    m_context = context;
}

QSharedPointer<IVConnection> UserConnection::getConnection() const
{
    QMutexLocker locker(&m_mutex);
    return m_connection;
}

// The context is copied under the lock and used after it, so the account lookup does not hold
// m_mutex.
QSharedPointer<OmbrixAccount> UserConnection::account() const
{
    QSharedPointer<PeerContext> context;
    {
        QMutexLocker locker(&m_mutex);
        context = m_context;
    }
    return context->account();
}

// Checked between connection attempts so that a shutdown cuts the fallback chain short.
bool UserConnection::giveUp() const
{
    QMutexLocker locker(&m_mutex);
    return m_context->isShuttingDown();
}

// Mode, peer and link ID are copied under one lock so that a concurrent setter cannot mix two
// requests. An unknown mode connects nothing but still emits the end signal.
void UserConnection::connectionRoutine()
{
    m_busy = true;
    QString mode;
    QString peer;
    QString linkId;
    {
        QMutexLocker locker(&m_mutex);
        mode = m_mode;
        peer = m_peerName;
        linkId = m_linkId;
    }
    // In "acceptudp" the link ID is used as the session ID; in "accepttunnel" it is used as the
    // tunnel ID.
    if (mode == QLatin1String("direct"))
        connectDirect(peer);
    else if (mode == QLatin1String("accepttunnel"))
        acceptTunnel(linkId, peer);
    else if (mode == QLatin1String("acceptudp"))
        acceptUdp(peer, linkId);
    else if (mode == QLatin1String("server"))
        connectServer(peer);
    m_busy = false;
    emit signalConnectionRoutineEnded();
}

// Returns null until a UdpTower is set, because every adapter is built on the tower's strand.
template <class Adapter>
QSharedPointer<Adapter> UserConnection::makeAdapter()
{
    QSharedPointer<UdpTower> tower;
    {
        QMutexLocker locker(&m_mutex);
        tower = m_udpTower;
    }
    if (!tower)
        return QSharedPointer<Adapter>();
    // Deleted on the thread that runs its slots, never under one of them.
    QSharedPointer<Adapter> link(new Adapter(m_ioService, tower->getStrand()), &deleteOnOwnThread);
    // Moved to this object's thread so that its slots and its deletion run there.
    link->moveToThread(thread());
    // Decided at compile time: only TcpConnection-derived adapters have a socket that must move
    // too.
    if constexpr (std::is_base_of<TcpConnection, Adapter>::value)
        link->getSocket()->moveToThread(thread());
    return link;
}

// Fails without calling signIn when no own user name is known.
bool UserConnection::proveIdentity(MondrelConnection* link)
{
    const QSharedPointer<OmbrixAccount> own = account();
    if (ownName(own).isEmpty())
        return false;
    return OwnLink::signIn(link, own);
}

// The QObject side is kept so that currentLink can compare signal senders against it. It is null
// when the link is not a QObject.
void UserConnection::setConnection(const QSharedPointer<IVConnection>& link)
{
    QMutexLocker locker(&m_mutex);
    m_connection = link;
    m_connectionObject = dynamic_cast<QObject*>(link.data());
}

// Order matters: ID, type, user and authentication are set before the link is published and
// listened to, so no handler sees it half set up.
void UserConnection::finishLink(const QSharedPointer<IVConnection>& link, LinkKind kind, const QString& user,
                                bool authenticated, const char* debugLine)
{
    link->generateConnectionId();
    link->setConnectionType(int(kind));
    link->setUserName(user);
    link->setAuthenticated(authenticated);
    {
        QMutexLocker locker(&m_mutex);
        m_peerName = user;
    }
    setConnection(link);
    // Records that came before this connect are announced again by the link.
    listenTo(qobject_cast<MondrelConnection*>(dynamic_cast<QObject*>(link.data())));
    if (debugLine)
        qDebug().noquote() << debugLine;
}

// Connects to the peer's server on ServicePort with that server's key and signs in. The link
// counts as authenticated at once.
bool UserConnection::connectServer(const QString& user)
{
    const QString address = VUtilities::getUserIp(user);
    const QByteArray key = VUtilities::getServerPublicKey(user);
    if (address.isEmpty() || key.isEmpty())
        return false;
    const QSharedPointer<VTcpConnection> link = makeAdapter<VTcpConnection>();
    if (!link || !link->connectToHost(address, ServicePort, key) || !proveIdentity(link.data()))
        return false;
    finishLink(link, LinkKind::Server, user, true, "connected tcp server");
    return true;
}

// Tries direct TCP, then direct UDP, then a TCP tunnel through the peer's server. It stops at the
// first success or when shutdown begins; without host info nothing is tried.
bool UserConnection::connectDirect(const QString& user)
{
    const MtkConfig hostInfo = VServerCommands::getUserHostInfo(user);
    if (hostInfo.size() == 0)
        return false;
    if (connectTcpDirect(user, hostInfo))
        return true;
    if (giveUp())
        return false;
    if (connectUdpDirect(user, hostInfo))
        return true;
    if (giveUp())
        return false;
    return connectTcpTunnel(user, hostInfo);
}

bool UserConnection::connectTcpDirect(const QString& user, const MtkConfig& hostInfo)
{
    // The same tcpPort value picks the address and is then used to connect.
    const QString port = QString::fromUtf8(hostInfo.GetValue(QStringLiteral("tcpPort")));
    const QString address = NetworkUtilities::getTcpActiveIp(hostInfo.gv(QStringLiteral("addresses")), port);
    if (address.isEmpty())
        return false;
    // The peer's own public key, not its server's, secures the direct link.
    const QByteArray peerKey = VUtilities::getUserPublicKey(user);
    if (peerKey.isEmpty())
        return false;
    const QSharedPointer<VTcpConnection> link = makeAdapter<VTcpConnection>();
    if (!link || !link->connectToHost(address, port, peerKey) || !proveIdentity(link.data()))
        return false;
    finishLink(link, LinkKind::Direct, user, true, "connected tcp direct");
    return true;
}

bool UserConnection::connectUdpDirect(const QString& user, const MtkConfig& hostInfo)
{
    const QString own = ownName(account());
    if (hostInfo.size() == 0 || own.isEmpty())
        return false;
    const QString address = VUtilities::getUserIp(user);
    const QByteArray peerKey = VUtilities::getUserPublicKey(user);
    if (address.isEmpty() || peerKey.isEmpty())
        return false;
    const QSharedPointer<VUdpConnection> link = makeAdapter<VUdpConnection>();
    // A fresh UUID is passed as the first argument on each attempt.
    if (!link || !link->connectToHost(QUuid::createUuid().toString(), address, own, user, peerKey, false)
        || !proveIdentity(link.data()))
        return false;
    finishLink(link, LinkKind::Direct, user, true, "connected udp direct");
    return true;
}

bool UserConnection::connectTcpTunnel(const QString& user, const MtkConfig& hostInfo)
{
    const QString own = ownName(account());
    if (hostInfo.size() == 0 || own.isEmpty())
        return false;
    const QString address = VUtilities::getUserIp(user);
    const QByteArray key = VUtilities::getServerPublicKey(user);
    if (address.isEmpty() || key.isEmpty())
        return false;
    const QSharedPointer<VTcpConnection> link = makeAdapter<VTcpConnection>();
    // Signs in to the peer's server first, then asks it over this same link to open a tunnel to
    // the peer.
    if (!link || !link->connectToHost(address, ServicePort, key) || !proveIdentity(link.data())
        || !VServerCommands::InitTunnelConnection(own, user, link.data()))
        return false;
    finishLink(link, LinkKind::Direct, user, true, "connected tcp tunnel");
    return true;
}

bool UserConnection::acceptTunnel(const QString& tunnelId, const QString& sender)
{
    const QString own = ownName(account());
    if (own.isEmpty() || sender.isEmpty())
        return false;
    // Connects to the own server, not the sender's, and joins the tunnel by ID; this link does no
    // sign-in.
    const QString address = VUtilities::getUserIp(own);
    const QByteArray key = VUtilities::getServerPublicKey(own);
    if (address.isEmpty() || key.isEmpty())
        return false;
    const QSharedPointer<VTcpConnection> link = makeAdapter<VTcpConnection>();
    if (!link || !link->connectToHost(address, ServicePort, key)
        || !VServerCommands::AcceptTunnelConnection(tunnelId, link.data()))
        return false;
    // Our own server, whose key we checked, vouches for the sender: it
    // verified the opener's signature before it announced the tunnel.
    finishLink(link, LinkKind::Direct, sender, true, "connected tcp tunnel");
    return true;
}

bool UserConnection::acceptUdp(const QString& sender, const QString& sessionId)
{
    const QSharedPointer<OmbrixAccount> own = account();
    const QString name = ownName(own);
    if (name.isEmpty() || sender.isEmpty())
        return false;
    const QString address = VUtilities::getUserIp(name);
    if (address.isEmpty())
        return false;
    const QSharedPointer<VUdpConnection> link = makeAdapter<VUdpConnection>();
    if (!link)
        return false;
    // The own keys go on the link before connectToHost runs.
    link->setKeys(own->getPrivateKey(), own->getPublicKey());
    if (!link->connectToHost(sender, address, name, sessionId))
        return false;
    // The meeting point takes the opener's name on its word: the link counts
    // as the sender's only once the opener has signed our challenge.
    finishLink(link, LinkKind::Direct, sender, false, nullptr);
    return true;
}

// Adopts a link that a peer opened. No user name is set and setAuthenticated is not called here;
// authenticateUser sets both once the peer signs a challenge.
void UserConnection::acceptTcp(QSharedPointer<VTcpConnection> connection)
{
    if (!connection)
        return;
    const QSharedPointer<OmbrixAccount> own = account();
    // Without an own name or private key, the connection is not adopted.
    if (ownName(own).isEmpty() || own->getPrivateKey().isEmpty())
        return;
    connection->getSocket()->setKeys(own->getPrivateKey(), own->getPublicKey());
    connection->generateConnectionId();
    connection->setConnectionType(int(LinkKind::Direct));
    // Held before anything can arrive, so the slot always finds its link.
    setConnection(connection);
    listenTo(connection.data());
    // Heartbeat and reading start only after the link is stored and listened to.
    connection->startHeartBeatAsync();
    connection->getSocket()->startRead();
    qDebug() << "tcp connection accepted";
}

void UserConnection::listenTo(MondrelConnection* link)
{
    if (!link)
        return;
    // When this object is not held by a QSharedPointer the pointer is null, and the plain slot
    // connection is used instead.
    const QWeakPointer<UserConnection> self = sharedFromThis();
    if (self.isNull()) {
        // An auto connection, so delivery depends on the link's thread relative to this object's
        // thread.
        connect(link, &MondrelConnection::signalCommandReceived, this, &UserConnection::slotCommandReceived);
        return;
    }
    // The entry may go on its own thread meanwhile: held only while handling.
    connect(
        link, &MondrelConnection::signalCommandReceived, link,
        [self, link](QString id, QString command) {
            if (const QSharedPointer<UserConnection> entry = self.toStrongRef())
                entry->receive(link, id, command);
        },
        Qt::DirectConnection);
}

void UserConnection::receive(QObject* linkObject, const QString& id, const QString& command)
{
    // Checking a peer's signature asks the service for its key, and buffered
    // parts are reassembled and acknowledged: neither may hold up the io thread.
    const bool mayWait = command == QLatin1String("User::AuthenticateUser")
        || command == QLatin1String("User::GetAuthenticationString")
        || command == QLatin1String("User::bufferedCommand");
    // There are three routes. A command is handled at once when it runs on this thread, or when it
    // cannot wait and nothing is queued. A buffered part with nothing queued is fetched here
    // first. Anything else is queued behind earlier work, so a ping arriving while one part is
    // queued is answered after that part.
    if (QThread::currentThread() == thread() || (!mayWait && m_handedOver.load() == 0)) {
        handle(linkObject, id, command);
        return;
    }
    if (command == QLatin1String("User::bufferedCommand") && m_handedOver.load() == 0) {
        receiveBuffered(linkObject, id);
        return;
    }
    // Counted before queuing and released after handling, so concurrent receive calls see that
    // work is pending.
    ++m_handedOver;
    QMetaObject::invokeMethod(
        this,
        [this, linkObject, id, command] {
            handle(linkObject, id, command);
            --m_handedOver;
        },
        Qt::QueuedConnection);
}

void UserConnection::receiveBuffered(QObject* linkObject, const QString& id)
{
    const QSharedPointer<IVConnection> link = currentLink(linkObject);
    if (!link)
        return;
    qDebug().noquote().nospace() << "command received User::bufferedCommand id: " << id;
    // Held already: taking it never waits, so the io thread may.
    const MtkConfig record = link->getCommand(id, 0);
    if (record.size() == 0)
        return;
    // An acknowledgement only wakes the sender waiting for it: handled here,
    // without a trip through this entry's thread. A part is rebuilt and
    // acknowledged there.
    if (record.CheckKeyExist(QStringLiteral("response"))) {
        handOnBuffered(record, link.data());
        return;
    }
    ++m_handedOver;
    QMetaObject::invokeMethod(
        this,
        [this, linkObject, record] {
            // A link replaced while the job waited gets no part, and the record is dropped.
            if (const QSharedPointer<IVConnection> still = currentLink(linkObject))
                handOnBuffered(record, still.data());
            --m_handedOver;
        },
        Qt::QueuedConnection);
}

// Returns null unless linkObject is the current link, so signals from a replaced link are ignored.
QSharedPointer<IVConnection> UserConnection::currentLink(QObject* linkObject)
{
    QMutexLocker locker(&m_mutex);
    return linkObject == m_connectionObject ? m_connection : QSharedPointer<IVConnection>();
}

void UserConnection::handOnBuffered(const MtkConfig& record, IVConnection* link)
{
    // The part was already taken from the link, so a dropped part is gone.
    if (!link->isAuthenticated()) {
        qDebug().noquote() << "UserConnection: dropped User::bufferedCommand from a peer that has not proved who it is";
        return;
    }
    handOn(record, link, true);
}

void UserConnection::slotCommandReceived(QString id, QString command)
{
    // sender() is the link whose signal ran this slot, and currentLink ignores it unless it is
    // still the current one.
    handle(sender(), id, command);
}

void UserConnection::handle(QObject* linkObject, const QString& id, const QString& command)
{
    const QSharedPointer<IVConnection> link = currentLink(linkObject);
    if (!link)
        return;
    // Timeouts are read once per call: requests use requestFetchMs, and records use recordFetchMs.
    const PeerTimeouts timeouts = PeerTimeouts::get();

    if (command == QLatin1String("pong"))
        return;
    if (command == QLatin1String("ping")) {
        const MtkConfig request = link->getCommand(id, timeouts.requestFetchMs);
        // An empty fetch sends no pong.
        if (request.size() == 0)
            return;
        MtkConfig pong;
        pong.sv(IdKey, request.gv(IdKey));
        pong.sv(CommandKey, QStringLiteral("pong"));
        pong.SetResult(true);
        link->pushCommand(pong);
        return;
    }
    if (command == QLatin1String("User::AuthenticateUser")) {
        const MtkConfig request = link->getCommand(id, timeouts.requestFetchMs);
        if (request.size() > 0)
            link->pushCommand(authenticateUser(request, link.data()));
        return;
    }
    if (command == QLatin1String("User::GetAuthenticationString")) {
        const MtkConfig request = link->getCommand(id, timeouts.requestFetchMs);
        if (request.size() > 0)
            link->pushCommand(getAuthenticationString(request, link.data()));
        return;
    }
    const bool buffered = command == QLatin1String("User::bufferedCommand");
    if (!buffered && !command.contains(QLatin1String(":::")))
        return;
    if (buffered)
        qDebug().noquote().nospace() << "command received User::bufferedCommand id: " << id;
    // Taken out even when it is dropped, so it does not wait in the inbox.
    const MtkConfig record = link->getCommand(id, timeouts.recordFetchMs);
    if (record.size() == 0)
        return;
    // The challenge commands above also run for peers that have not proved who they are;
    // everything past here needs a proved identity.
    if (!link->isAuthenticated()) {
        qDebug().noquote() << "UserConnection: dropped" << command << "from a peer that has not proved who it is";
        return;
    }
    handOn(record, link.data(), buffered);
}

void UserConnection::handOn(MtkConfig record, IVConnection* link, bool buffered)
{
    // Stamps the link's user name, connection tag and ID onto the record. This is the
    // "Ombrix::sender" that ServerCommands checks.
    record.sv(QStringLiteral("Ombrix::sender"), link->getUserName(), true);
    record.sv(QStringLiteral("Ombrix::connection"), connectionTag(linkKindOf(link->getConnectionType())), true);
    record.sv(QStringLiteral("Ombrix::connectionID"), link->getConnectionId(), true);
    QSharedPointer<PeerContext> context;
    {
        QMutexLocker locker(&m_mutex);
        context = m_context;
    }
    // Buffered parts go to the context's reassembly. Other records go to the input mailbox when
    // the context has one, and are dropped otherwise.
    if (buffered) {
        if (!context->handBufferedCommand(record))
            qDebug() << "UserConnection: no receiver for buffered parts, part dropped";
        return;
    }
    if (IOCommandsTower* tower = context->commandsTower())
        tower->putInputCommand(record);
}

MtkConfig UserConnection::getAuthenticationString(const MtkConfig& request, IVConnection* link)
{
    // The challenge stays on the link for authenticateUser. An empty random result is reported as
    // failure but still stored.
    MtkConfig reply = replyTo(request);
    const QByteArray challenge = VCryptography::GenerateRandom();
    reply.SetResult(!challenge.isEmpty());
    reply.SetValue(QStringLiteral("authstring"), challenge);
    link->setAuthString(challenge);
    return reply;
}

MtkConfig UserConnection::authenticateUser(const MtkConfig& request, IVConnection* link)
{
    MtkConfig reply = replyTo(request);
    reply.SetResult(false);
    // One attempt per challenge: a signature cannot be replayed, nor a
    // refused attempt retried against the same bytes.
    const QByteArray challenge = link->getAuthString();
    link->setAuthString(QByteArray());
    if (!request.CheckKeyExist(QStringLiteral("username")) || !request.CheckKeyExist(QStringLiteral("authstring")))
        return reply;
    // A challenge of the wrong size fails without asking the key service. That includes the empty
    // one left by any earlier attempt.
    if (challenge.size() != VCryptography::ChallengeSize)
        return reply;
    const QString user = request.gv(QStringLiteral("username"));
    // The key is fetched for the name the peer claims. Only a valid signature over our challenge
    // with that name's key sets the name.
    const QByteArray key = VUtilities::getUserPublicKey(user);
    if (key.isEmpty()
        || !VCryptography::VerifyMessageRSASHA(key, challenge, request.GetValue(QStringLiteral("authstring"))))
        return reply;
    // The name first: whoever sees the link authenticated sees whose it is.
    link->setUserName(user);
    link->setAuthenticated(true);
    {
        QMutexLocker locker(&m_mutex);
        // m_peerName follows the proved name, so getPeerName reports it.
        m_peerName = user;
    }
    reply.SetResult(true);
    return reply;
}
