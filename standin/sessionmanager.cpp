#include "sessionmanager.h"

#include "hooks.h"
#include "mondrelconnection.h"
#include "serverprotocol.h"
#include "servicestore.h"
#include "vcryptography.h"

#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>

// A nonzero partner means records skip the handler and go straight to that link.
struct SessionManager::Session
{
    SessionState state;
    QSharedPointer<MondrelConnection> link;
    quint64 partner = 0; // the other half of a joined tunnel
    bool replaced = false;
};

// The opener's request is kept so the opener can be answered on join or on expiry; the timer
// belongs to the entry, so deleting the entry stops it.
struct SessionManager::PendingTunnel
{
    quint64 opener = 0;
    MtkConfig request;
    QTimer timer;
};

SessionManager::SessionManager(ServiceStore& store, Hooks& hooks, const QString& address,
                               const QByteArray& publicKey, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_hooks(hooks)
    , m_handler(store, hooks, *this)
    , m_address(address)
    , m_publicKey(publicKey)
{
}

// Tunnels go first so no expiry can fire mid-teardown; links are then asked to close before their
// sessions are freed.
SessionManager::~SessionManager()
{
    qDeleteAll(m_tunnels);
    m_tunnels.clear();
    closeAll();
    qDeleteAll(m_sessions);
}

// The id is taken at once so the queued lambdas below can name the session before registerLink has
// run.
void SessionManager::adopt(const QSharedPointer<MondrelConnection>& link, const QString& seenAddress)
{
    const quint64 id = m_nextId++;
    // Queued to our thread in order: the registration first, then whatever
    // the link brings once it reads.
    QMetaObject::invokeMethod(this, [this, id, link, seenAddress] { registerLink(id, link, seenAddress); },
                              Qt::QueuedConnection);
    connect(link.data(), &MondrelConnection::signalCommandReceived, this,
            [this, id](const QString& recordId, const QString&) { onRecord(id, recordId); }, Qt::QueuedConnection);
    connect(link.data(), &MondrelConnection::signalConnectionEnded, this, [this, id] { onEnded(id); },
            Qt::QueuedConnection);
}

// A new session speaks for no user and is not a logged-in link until a handler binds it.
void SessionManager::registerLink(quint64 id, const QSharedPointer<MondrelConnection>& link,
                                  const QString& seenAddress)
{
    auto* s = new Session;
    s->state.id = id;
    s->state.seenAddress = seenAddress;
    s->link = link;
    m_sessions.insert(id, s);
    qDebug().noquote() << "standin: link" << id << "from" << seenAddress;
}

SessionManager::Session* SessionManager::session(quint64 id) const
{
    return m_sessions.value(id, nullptr);
}

// A positive delay re-enters with delay 0 later; the id is looked up only then, so a link that
// ended meanwhile gets nothing.
void SessionManager::send(quint64 id, const MtkConfig& record, int delayMs)
{
    if (delayMs > 0) {
        QTimer::singleShot(delayMs, this, [this, id, record] { send(id, record, 0); });
        return;
    }
    if (Session* s = session(id))
        s->link->pushCommand(record);
}

// Records are fetched by id; an empty one is ignored, and a tunnel record whose partner is gone is
// dropped. Otherwise the hook for the command decides: drop sends nothing, refuse sends a failure
// reply, anything else goes to the handler; the hook's delay applies to whichever reply goes out.
void SessionManager::onRecord(quint64 id, const QString& recordId)
{
    Session* s = session(id);
    if (!s)
        return;
    const MtkConfig record = s->link->getCommand(recordId, 0);
    if (record.isEmpty())
        return;
    if (s->partner) {
        if (Session* other = session(s->partner))
            other->link->pushCommand(record);
        return;
    }
    const QString command = record.gv(QStringLiteral("command"));
    const Hooks::Action action = m_hooks.next(command);
    if (action.drop) {
        qDebug() << "standin: request" << command << "dropped on request";
        return;
    }
    MtkConfig reply;
    if (action.refuse) {
        qDebug() << "standin: request" << command << "refused on request";
        reply = ServerProtocol::replyTo(record, false);
        // A refused ping is still answered under the command "pong".
        if (command == QLatin1String("ping"))
            reply.sv(QStringLiteral("command"), QStringLiteral("pong"));
    } else {
        const RequestHandler::Outcome outcome = m_handler.handle(record, s->state, &reply);
        // Before the reply goes out: what the client sends once it has it may be large (an account).
        if (!s->state.user.isEmpty())
            s->link->setPeerVerified();
        if (outcome != RequestHandler::Outcome::Reply)
            return;
    }
    send(id, reply, action.delayMs);
}

// Taking the session out of the map first means nothing can look it up while it is cleaned.
void SessionManager::onEnded(quint64 id)
{
    Session* s = m_sessions.take(id);
    if (!s)
        return;
    qDebug().noquote() << "standin: link" << id << "ended" << (s->state.user.isEmpty() ? QString() : s->state.user);
    if (s->partner) {
        // The partner is unpaired and closed; its own end signal cleans it later.
        if (Session* other = session(s->partner)) {
            other->partner = 0;
            other->link->disconnectFromHost();
        }
    }
    // Tunnels this link opened are dropped with their timers, so no expiry reply is sent to a dead
    // id.
    for (auto it = m_tunnels.begin(); it != m_tunnels.end();) {
        if (it.value()->opener == id) {
            delete it.value();
            it = m_tunnels.erase(it);
        } else {
            ++it;
        }
    }
    const QString key = fold(s->state.user);
    // Only the user's current logged-in link marks the user off-line; a replaced link had main
    // cleared in bindMain.
    if (s->state.main && m_mainByUser.value(key) == id) {
        m_mainByUser.remove(key);
        {
            QMutexLocker locker(&m_onlineLock);
            m_online.remove(key);
        }
        m_handler.userWentOffline(s->state.user);
    }
    // Cuts the connection's signals to this object before the session is freed.
    s->link->disconnect(this);
    delete s;
}

// Closing is only requested here; each session is removed when its end signal reaches onEnded, so
// the count is of links asked to close.
int SessionManager::dropUser(const QString& user, bool all)
{
    int dropped = 0;
    const QString key = fold(user);
    for (Session* s : qAsConst(m_sessions)) {
        const bool mainOfUser = m_mainByUser.value(key) == s->state.id;
        if (mainOfUser || (all && fold(s->state.user) == key)) {
            s->link->disconnectFromHost();
            ++dropped;
        }
    }
    return dropped;
}

void SessionManager::closeAll()
{
    for (Session* s : qAsConst(m_sessions))
        s->link->disconnectFromHost();
}

QJsonArray SessionManager::describe() const
{
    QJsonArray list;
    // One object per session; tunnelPartner is 0 outside a tunnel.
    for (const Session* s : m_sessions) {
        list.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(s->state.id)},
                                {QStringLiteral("user"), s->state.user},
                                {QStringLiteral("main"), s->state.main},
                                {QStringLiteral("seenAddress"), s->state.seenAddress},
                                {QStringLiteral("tunnelPartner"), static_cast<qint64>(s->partner)},
                                {QStringLiteral("connected"), s->link->isConnected()}});
    }
    return list;
}

// Reads m_mainByUser directly; other threads use isOnlineFromAnyThread and its locked copy.
bool SessionManager::isOnline(const QString& user) const
{
    return m_mainByUser.contains(fold(user));
}

// Delivered needs a logged-in link that is still connected; the push is logged either way with
// that flag.
bool SessionManager::push(const QString& user, const MtkConfig& record)
{
    Session* s = session(m_mainByUser.value(fold(user), 0));
    const bool delivered = s && s->link->isConnected();
    if (delivered)
        s->link->pushCommand(record);
    m_store.logPush(user, record, delivered);
    return delivered;
}

// Binding the link that is already the user's logged-in link skips the replacement branch.
void SessionManager::bindMain(SessionState& state, const QString& user)
{
    const QString key = fold(user);
    const quint64 older = m_mainByUser.value(key, 0);
    if (Session* old = older != state.id ? session(older) : nullptr) {
        // One logged-in link per user: the older client is told to log out.
        qDebug().noquote() << "standin: login of" << user << "replaces link" << older;
        // Clearing main keeps the old link's end from marking the user off-line; it is closed
        // after ReplacedLinkGraceMs if it has not gone by then.
        old->state.main = false;
        old->replaced = true;
        MtkConfig logout;
        logout.SetID();
        logout.sv(QStringLiteral("command"), QStringLiteral("Local::Logout"));
        old->link->pushCommand(logout);
        m_store.logPush(user, logout, true);
        QTimer::singleShot(ReplacedLinkGraceMs, this, [this, older] {
            if (Session* s = session(older))
                s->link->disconnectFromHost();
        });
    }
    state.user = user;
    state.main = true;
    m_mainByUser.insert(key, state.id);
    QMutexLocker locker(&m_onlineLock);
    m_online.insert(key);
}

bool SessionManager::isOnlineFromAnyThread(const QString& user) const
{
    QMutexLocker locker(&m_onlineLock);
    return m_online.contains(fold(user));
}

// Delivery is decided later on this object's thread, so no result is returned.
void SessionManager::pushFromAnyThread(const QString& user, const MtkConfig& record)
{
    QMetaObject::invokeMethod(this, [this, user, record] { push(user, record); }, Qt::QueuedConnection);
}

// The id is 16 random bytes as 32 hex characters; an empty result is refused. If the peer is
// off-line, the push fails and nothing is kept pending.
bool SessionManager::openTunnel(SessionState& opener, const MtkConfig& request, const QString& peer)
{
    const QString id = QString::fromLatin1(VCryptography::GenerateRandom(16).toHex());
    if (id.isEmpty())
        return false;
    MtkConfig notice;
    notice.SetID();
    notice.sv(QStringLiteral("command"), QStringLiteral("Local::InitTunnelConnection"));
    notice.sv(QStringLiteral("sender"), opener.user);
    notice.sv(QStringLiteral("tunelid"), id);
    if (!push(peer, notice))
        return false;
    auto* pending = new PendingTunnel;
    pending->opener = opener.id;
    pending->request = request;
    pending->timer.setSingleShot(true);
    // Looked up by id when it fires, so a tunnel already joined or dropped makes this a no-op.
    connect(&pending->timer, &QTimer::timeout, this, [this, id] {
        PendingTunnel* expired = m_tunnels.take(id);
        if (!expired)
            return;
        qDebug().noquote() << "standin: tunnel" << id << "was not joined in time";
        send(expired->opener, ServerProtocol::replyTo(expired->request, false));
        delete expired;
    });
    pending->timer.start(TunnelLifetimeMs);
    m_tunnels.insert(id, pending);
    return true;
}

// Refused when the id is unknown or expired, the opener is gone, a link joins its own tunnel, or
// either end is already paired; the joining end then gets a failure reply.
void SessionManager::joinTunnel(SessionState& acceptor, const MtkConfig& request, const QString& tunnelId)
{
    // One use: the id is gone whatever happens next.
    PendingTunnel* pending = m_tunnels.take(tunnelId);
    Session* opener = pending ? session(pending->opener) : nullptr;
    Session* self = session(acceptor.id);
    if (!pending || !opener || !self || opener == self || opener->partner || self->partner) {
        qDebug() << "standin: tunnel join refused";
        send(acceptor.id, ServerProtocol::replyTo(request, false));
        delete pending;
        return;
    }
    // The tunnel id was the joining end's proof; both ends relay records of any size.
    self->link->setPeerVerified();
    opener->link->setPeerVerified();
    // Both answers go out before the first relayed record can.
    send(self->state.id, ServerProtocol::replyTo(request, true));
    send(opener->state.id, ServerProtocol::replyTo(pending->request, true));
    opener->partner = self->state.id;
    self->partner = opener->state.id;
    qDebug().noquote() << "standin: tunnel" << opener->state.id << "<->" << self->state.id << "joined";
    delete pending;
}
