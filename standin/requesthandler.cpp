/*
 * Turns each request that arrives on a client link into an optional reply, reading and changing
 * the shared ServiceStore and asking the SessionHost for presence, pushes and tunnels. handle
 * answers ping, the exchange trigger and the tunnel commands itself, then looks the command up in
 * a table the constructor fills. An unknown Server:: command gets a failing reply; any other
 * unknown command is logged as a received record. For table commands the reply starts as a failed
 * answer, each handler adds fields, and its return value sets the result. A session acts as a user
 * only once Login or AuthenticateUser has set session.user.
 */
#include "requesthandler.h"

#include "hooks.h"
#include "ombrixaccount.h"
#include "serverprotocol.h"
#include "servicestore.h"
#include "vcryptography.h"
#include "vdatastructure.h"

#include <QDebug>

namespace {

const QString CommandKey = QStringLiteral("command");
const QString UserKey = QStringLiteral("username");
// findUser stops after this many matches, in the order users() yields them.
constexpr int MaxSearchResults = 100;
// One reply of the exchange store stays well below the frame limit.
constexpr qint64 MaxExchangeReplyBytes = 8 * 1024 * 1024;

// Names a client gives for itself or a link are compared without regard to case.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

RequestHandler::RequestHandler(ServiceStore& store, Hooks& hooks, SessionHost& host)
    : m_store(store)
    , m_hooks(hooks)
    , m_host(host)
{
    const QHash<QString, Handler> operations = {
        {QStringLiteral("Login"), &RequestHandler::login},
        {QStringLiteral("UpdateUserStatus"), &RequestHandler::updateUserStatus},
        {QStringLiteral("SendHostInformation"), &RequestHandler::sendHostInformation},
        {QStringLiteral("getAccount"), &RequestHandler::getAccount},
        {QStringLiteral("getLastAccountSaveTime"), &RequestHandler::getLastAccountSaveTime},
        {QStringLiteral("saveAccount"), &RequestHandler::saveAccount},
        {QStringLiteral("setPassword"), &RequestHandler::setPassword},
        {QStringLiteral("getUserHostInfo"), &RequestHandler::getUserHostInfo},
        {QStringLiteral("getExchangeCommands"), &RequestHandler::getExchangeCommands},
        {QStringLiteral("sendExchangeCommand"), &RequestHandler::sendExchangeCommand},
        {QStringLiteral("ConnectToUser"), &RequestHandler::connectToUser},
        {QStringLiteral("DisconnectFromUser"), &RequestHandler::disconnectFromUser},
        {QStringLiteral("GetConnectedUsers"), &RequestHandler::getConnectedUsers},
        {QStringLiteral("updateVCard"), &RequestHandler::updateVCard},
        {QStringLiteral("getFollowers"), &RequestHandler::getFollowers},
        {QStringLiteral("getUserStatus"), &RequestHandler::getUserStatus},
        {QStringLiteral("getUserVCard"), &RequestHandler::getUserVCard},
        {QStringLiteral("getUserAvatar"), &RequestHandler::getUserAvatar},
        {QStringLiteral("findUser"), &RequestHandler::findUser},
        {QStringLiteral("getPrivacySettings"), &RequestHandler::getPrivacySettings},
        {QStringLiteral("updatePrivacySettings"), &RequestHandler::updatePrivacySettings},
        {QStringLiteral("getOmbrixPlugins"), &RequestHandler::getOmbrixPlugins},
        {QStringLiteral("checkOmbrixUpdate"), &RequestHandler::checkOmbrixUpdate},
        {QStringLiteral("checkPluginUpdate"), &RequestHandler::checkPluginUpdate},
        {QStringLiteral("getAds"), &RequestHandler::getAds},
        {QStringLiteral("getUserIp"), &RequestHandler::getUserIp},
        {QStringLiteral("getServerPublicKey"), &RequestHandler::getServerPublicKey},
        {QStringLiteral("getUserPublicKey"), &RequestHandler::getUserPublicKey},
        {QStringLiteral("getDirectoryKey"), &RequestHandler::getDirectoryKey},
    };
    // These names get the protocol's server prefix from ServerProtocol::command; the two
    // authentication commands are inserted with their full User:: names instead.
    for (auto it = operations.begin(); it != operations.end(); ++it)
        m_handlers.insert(ServerProtocol::command(it.key()), it.value());
    m_handlers.insert(QStringLiteral("User::GetAuthenticationString"), &RequestHandler::getAuthenticationString);
    m_handlers.insert(QStringLiteral("User::AuthenticateUser"), &RequestHandler::authenticateUser);
}

RequestHandler::Outcome RequestHandler::handle(const MtkConfig& request, SessionState& session, MtkConfig* reply)
{
    const QString command = request.gv(CommandKey);
    // ping needs no login, is never logged, and always succeeds.
    if (command == QLatin1String("ping")) {
        *reply = ServerProtocol::replyTo(request, true);
        reply->sv(CommandKey, QStringLiteral("pong"));
        return Outcome::Reply;
    }
    // Asks for a fresh ExchangeMessageAvailable push when records are waiting; there is never a
    // direct reply, even when nothing waits or the link has no user.
    if (command == QLatin1String("User::GetExchangeCommandTrigger")) {
        const StoredUser* u = sessionUser(session);
        if (u && !u->exchange.isEmpty()) {
            MtkConfig notice;
            notice.SetID();
            notice.sv(CommandKey, QStringLiteral("Local::ExchangeMessageAvailable"));
            m_host.push(u->name, notice);
        }
        return Outcome::NoReply;
    }
    // When the host opens the tunnel the answer is left to it; a missing login, unknown peer,
    // tunnel to oneself or host refusal gets a failing reply here.
    if (command == ServerProtocol::command(QStringLiteral("InitTunnelConnection"))) {
        const StoredUser* u = sessionUser(session);
        const StoredUser* peer = m_store.user(request.gv(QStringLiteral("peer")));
        if (u && peer && peer != u && m_host.openTunnel(session, request, peer->name))
            return Outcome::NoReply;
        *reply = ServerProtocol::replyTo(request, false);
        return Outcome::Reply;
    }
    if (command == ServerProtocol::command(QStringLiteral("AcceptTunnelConnection"))) {
        // The host alone decides what, if anything, is answered.
        m_host.joinTunnel(session, request, request.gv(QStringLiteral("tunelid")));
        return Outcome::NoReply;
    }
    const auto found = m_handlers.constFind(command);
    if (found == m_handlers.constEnd()) {
        // Unknown server commands are refused and show up only in the debug output, not in the
        // received-record log.
        if (command.startsWith(QLatin1String("Server::"))) {
            qDebug() << "standin: unknown request" << command;
            *reply = ServerProtocol::replyTo(request, false);
            return Outcome::Reply;
        }
        // Plug-in records and anything else a client sends the server: kept
        // for the tests, which may answer them with a push.
        m_store.logReceived(session.user, request);
        // A record the client hands over for delivery asks for a receipt: it
        // leaves the client's queue only once the server has taken it.
        if (request.gv(QStringLiteral("sendNotifications")) == QLatin1String("true") && !session.user.isEmpty()) {
            *reply = ServerProtocol::replyTo(request, true);
            return Outcome::Reply;
        }
        return Outcome::NoReply;
    }
    // Logged before the handler runs, so tests see the request even when the handler refuses it.
    m_store.logRequest(session.user, request);
    *reply = ServerProtocol::replyTo(request, false);
    // Fields a handler added before returning false are still sent, now with a failed result.
    reply->SetResult((this->*found.value())(request, session, *reply));
    return Outcome::Reply;
}

StoredUser* RequestHandler::sessionUser(const SessionState& session)
{
    return session.user.isEmpty() ? nullptr : m_store.user(session.user);
}

QString RequestHandler::statusOf(const QString& name) const
{
    // Unknown names and users without an online link both read as "0", whatever status was last
    // set; e.g. bob stored with status 2 but offline reports "0".
    const StoredUser* u = m_store.user(name);
    if (!u || !m_host.isOnline(u->name))
        return QStringLiteral("0");
    return QString::number(u->status);
}

void RequestHandler::pushStatus(const QString& user, const QString& status)
{
    // Each linked user is told once, whichever direction links them and however many links they
    // share; offline users are skipped, not queued.
    QStringList told;
    const QList<StoredLink> links = m_store.linksTo(user) + m_store.linksFrom(user);
    for (const StoredLink& link : links) {
        const QString other = link.from == user ? link.to : link.from;
        if (told.contains(other) || !m_host.isOnline(other))
            continue;
        told.append(other);
        MtkConfig notice;
        notice.SetID();
        notice.sv(CommandKey, QStringLiteral("Local::userStatusChanged"));
        notice.sv(UserKey, user);
        notice.sv(QStringLiteral("status"), status);
        m_host.push(other, notice);
    }
}

void RequestHandler::userWentOffline(const QString& user)
{
    // The lookup makes the notice carry the stored spelling of the name; an unknown name tells
    // nobody.
    if (const StoredUser* u = m_store.user(user))
        pushStatus(u->name, QStringLiteral("0"));
}

bool RequestHandler::login(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    StoredUser* u = m_store.user(request.gv(UserKey));
    const QByteArray proof = request.GetValue(QStringLiteral("password"));
    // An empty password never logs in, even against a user whose stored value is empty.
    if (!u || proof.isEmpty() || proof != u->passwordValue) {
        qDebug() << "standin: login refused for" << request.gv(UserKey);
        return false;
    }
    // A link already bound as a main link may log in again only as the same user.
    if (session.main && session.user != u->name) {
        qDebug() << "standin: a logged-in link cannot log in as another user";
        return false;
    }
    m_host.bindMain(session, u->name);
    return true;
}

bool RequestHandler::updateUserStatus(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    StoredUser* u = sessionUser(session);
    bool ok = false;
    const int status = request.gv(QStringLiteral("status")).toInt(&ok);
    // Only statuses 0 to 3 are accepted; text that is not a number fails rather than becoming 0.
    if (!u || !ok || status < 0 || status > 3)
        return false;
    u->status = status;
    // The status is stored even while the user is offline, but contacts are told only while
    // online, since statusOf reports 0 otherwise.
    if (m_host.isOnline(u->name))
        pushStatus(u->name, QString::number(status));
    return true;
}

bool RequestHandler::sendHostInformation(const MtkConfig& request, SessionState& session, MtkConfig& reply)
{
    StoredUser* u = sessionUser(session);
    if (!u)
        return false;
    u->hasHostInfo = true;
    u->addresses = request.gv(QStringLiteral("addresses"));
    u->tcpPort = request.gv(QStringLiteral("tcpPort"));
    // The reply carries the address the server saw the link come from, which can differ from the
    // addresses the client reported.
    reply.sv(QStringLiteral("address"), session.seenAddress);
    return true;
}

bool RequestHandler::getAccount(const MtkConfig&, SessionState& session, MtkConfig& reply)
{
    const StoredUser* u = sessionUser(session);
    if (!u || u->accountText.isEmpty())
        return false;
    // The text was built from Latin-1 and goes back to Latin-1, so the stored bytes come back
    // unchanged.
    reply.SetValue(QStringLiteral("account"), u->accountText.toLatin1());
    return true;
}

bool RequestHandler::getLastAccountSaveTime(const MtkConfig&, SessionState& session, MtkConfig& reply)
{
    const StoredUser* u = sessionUser(session);
    if (!u || !u->saveTime.isValid())
        return false;
    reply.SetValue(QStringLiteral("time"), ServerProtocol::encodeTime(u->saveTime));
    return true;
}

bool RequestHandler::saveAccount(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    StoredUser* u = sessionUser(session);
    const QByteArray text = request.GetValue(QStringLiteral("account"));
    // Empty text and text over OmbrixAccount's limit are refused, and the earlier account stays.
    if (!u || text.isEmpty() || text.size() > OmbrixAccount::MaxAccountTextSize)
        return false;
    u->accountText = QString::fromLatin1(text);
    // Strictly later than the copy it replaces, so clients see it as newer.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // E.g. a save stamped 10:00:00.000 after one already stamped 10:00:00.000, or after the clock
    // stepped back, is stored as the earlier time plus 1 ms.
    if (u->saveTime.isValid() && now <= u->saveTime)
        now = u->saveTime.addMSecs(1);
    u->saveTime = now;
    return true;
}

bool RequestHandler::setPassword(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    StoredUser* u = sessionUser(session);
    const QByteArray value = request.GetValue(QStringLiteral("password"));
    // Any non-empty value up to 1024 bytes is stored as is; Login then compares the raw bytes.
    if (!u || value.isEmpty() || value.size() > 1024)
        return false;
    u->passwordValue = value;
    return true;
}

bool RequestHandler::getUserHostInfo(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const StoredUser* u = m_store.user(request.gv(UserKey));
    // Host details are given only for a user online now who has sent them at least once; those of
    // an offline user stay hidden.
    if (!u || !u->hasHostInfo || !m_host.isOnline(u->name))
        return false;
    reply.sv(QStringLiteral("tcpPort"), u->tcpPort);
    reply.sv(QStringLiteral("addresses"), u->addresses);
    return true;
}

bool RequestHandler::getExchangeCommands(const MtkConfig&, SessionState& session, MtkConfig& reply)
{
    const StoredUser* u = sessionUser(session);
    if (!u)
        return false;
    QList<QByteArray> blobs;
    // takeExchange hands back records it removes, bounded by the test-adjustable batch count and
    // the byte cap, so repeated calls page through the queue; an empty queue still succeeds with
    // an empty list.
    for (const MtkConfig& record : m_store.takeExchange(u->name, m_hooks.exchangeBatch(), MaxExchangeReplyBytes))
        blobs.append(record.SerializeConfigBinary());
    reply.SetValue(QStringLiteral("records"), ServerProtocol::encodeBlobs(blobs));
    return true;
}

bool RequestHandler::sendExchangeCommand(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    const StoredUser* sender = sessionUser(session);
    const StoredUser* receiver = m_store.user(request.gv(QStringLiteral("receiver")));
    if (!sender || !receiver)
        return false;
    MtkConfig record;
    // A record that fails to decode or decodes empty is refused before any pending store failure
    // is used up.
    if (!record.DeserializeConfigBinary(request.GetValue(QStringLiteral("record"))) || record.isEmpty())
        return false;
    // A pending test failure is used up only by a request that is otherwise well-formed.
    if (m_hooks.takeStoreFailure()) {
        qDebug() << "standin: exchange store failed on request";
        return false;
    }
    // The server names the sender it verified; whatever the client wrote is replaced.
    record.sv(QStringLiteral("Ombrix::sender"), sender->name);
    // The receiver is told only after the record is stored, so a push always has something to
    // fetch.
    if (!m_store.storeExchange(receiver->name, record))
        return false;
    MtkConfig notice;
    notice.SetID();
    notice.sv(CommandKey, QStringLiteral("Local::ExchangeMessageAvailable"));
    m_host.push(receiver->name, notice);
    return true;
}

bool RequestHandler::connectToUser(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    const StoredUser* own = sessionUser(session);
    // A user may only add links in which they are the follower; whether the target exists is left
    // to addLink.
    if (!own || !sameName(own->name, request.gv(QStringLiteral("follower"))))
        return false;
    return m_store.addLink(own->name, request.gv(UserKey), QDateTime::currentDateTimeUtc());
}

bool RequestHandler::disconnectFromUser(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    const StoredUser* own = sessionUser(session);
    const QString target = request.gv(UserKey);
    const QString follower = request.gv(QStringLiteral("follower"));
    // Either end may remove a link; e.g. alice may stop following bob, or remove bob as her
    // follower.
    if (!own || (!sameName(own->name, target) && !sameName(own->name, follower)))
        return false;
    return m_store.removeLink(follower, target);
}

bool RequestHandler::getConnectedUsers(const MtkConfig&, SessionState& session, MtkConfig& reply)
{
    const StoredUser* own = sessionUser(session);
    if (!own)
        return false;
    QStringList users;
    // Lists who follows this user: the from side of each link pointing to them.
    for (const StoredLink& link : m_store.linksTo(own->name))
        users.append(link.from);
    reply.SetValue(QStringLiteral("users"), ServerProtocol::encodeStrings(users));
    return true;
}

bool RequestHandler::updateVCard(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    StoredUser* own = sessionUser(session);
    if (!own)
        return false;
    const VDataStructurePtr tree = VDataStructure::DeserializeStructure(request.gv(QStringLiteral("vcard")));
    // Only a vCard that parses replaces the stored one; a bad one leaves it unchanged.
    if (tree.isNull())
        return false;
    own->vcard = tree;
    return true;
}

bool RequestHandler::getFollowers(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    QList<QPair<QString, QDateTime>> followers;
    // No login is needed; anyone's followers can be read, each with the date the link was made.
    for (const StoredLink& link : m_store.linksTo(request.gv(UserKey)))
        followers.append(qMakePair(link.from, link.date));
    reply.SetValue(QStringLiteral("followers"), ServerProtocol::encodeFollowers(followers));
    return true;
}

bool RequestHandler::getUserStatus(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const QStringList names = ServerProtocol::splitNames(request.gv(QStringLiteral("users")));
    // Eight keys stay free for the reply's own fields, so each name can get its own user:: key
    // within MtkConfig's limit.
    if (names.size() > MtkConfig::MaxKeys - 8)
        return false;
    // Keys use each name exactly as the client wrote it.
    for (const QString& name : names)
        reply.sv(QStringLiteral("user::") + name, statusOf(name));
    return true;
}

bool RequestHandler::getUserVCard(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const StoredUser* u = m_store.user(request.gv(UserKey));
    if (!u)
        return false;
    // The vcard pointer is used without a null check, so every stored user must carry a tree.
    reply.SetValue(QStringLiteral("vcard"), u->vcard->SerializeStructureBinary());
    return true;
}

bool RequestHandler::getUserAvatar(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const StoredUser* u = m_store.user(request.gv(UserKey));
    if (!u)
        return false;
    reply.SetValue(QStringLiteral("avatar"), u->vcard->GetValue(QStringLiteral("avatar")));
    return true;
}

bool RequestHandler::findUser(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const QString text = request.gv(QStringLiteral("text"));
    m_store.logSearch(text);
    // Matching is a case-folded substring search on user name, full name and e-mail after
    // trimming; blank text is still logged but finds nobody.
    const QString needle = text.trimmed().toCaseFolded();
    QList<QByteArray> results;
    if (!needle.isEmpty()) {
        for (const StoredUser* u : m_store.users()) {
            if (results.size() >= MaxSearchResults)
                break;
            // An empty or unreadable privacy blob leaves the user visible.
            const VDataStructurePtr privacy = VDataStructure::DeserializeStructureBinary(u->privacy);
            // Only a user who switched it off explicitly is hidden.
            if (privacy && privacy->GetValue(QStringLiteral("showprofileinserachresults")) == "0")
                continue;
            const QString fullName = u->vcard->gv(QStringLiteral("fullName"));
            const QString email = u->vcard->gv(QStringLiteral("email"));
            if (!u->name.toCaseFolded().contains(needle) && !fullName.toCaseFolded().contains(needle)
                && !email.toCaseFolded().contains(needle))
                continue;
            MtkConfig found;
            // Only name, full name, city and country go back, not the e-mail that may have
            // matched.
            found.sv(UserKey, u->name);
            found.sv(QStringLiteral("fullName"), fullName);
            found.sv(QStringLiteral("city"), u->vcard->gv(QStringLiteral("city")));
            found.sv(QStringLiteral("country"), u->vcard->gv(QStringLiteral("country")));
            results.append(found.SerializeConfigBinary());
        }
    }
    reply.SetValue(QStringLiteral("results"), ServerProtocol::encodeBlobs(results));
    return true;
}

bool RequestHandler::getPrivacySettings(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    QStringList names;
    // A malformed name list fails the whole request; unknown names and users without settings are
    // simply left out.
    if (!ServerProtocol::decodeStrings(request.GetValue(QStringLiteral("users")), &names))
        return false;
    QList<QPair<QString, QByteArray>> entries;
    for (const QString& name : names) {
        const StoredUser* u = m_store.user(name);
        if (u && !u->privacy.isEmpty())
            entries.append(qMakePair(name, u->privacy));
    }
    reply.SetValue(QStringLiteral("settings"), ServerProtocol::encodeNamedBlobs(entries));
    return true;
}

bool RequestHandler::updatePrivacySettings(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    StoredUser* own = sessionUser(session);
    // Only the logged-in user's own settings can change, and only to a blob that parses.
    if (!own || !sameName(own->name, request.gv(UserKey)))
        return false;
    const QByteArray settings = request.GetValue(QStringLiteral("settings"));
    if (VDataStructure::DeserializeStructureBinary(settings).isNull())
        return false;
    own->privacy = settings;
    return true;
}

bool RequestHandler::getOmbrixPlugins(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const QString platform = request.gv(QStringLiteral("platform"));
    VDataStructure tree;
    tree.sv(QStringLiteral("section"), QStringLiteral("plugins"));
    for (const CatalogueEntry& entry : m_store.catalogue) {
        // An entry without a platform is offered to every platform, any other only on an exact
        // match.
        if (!entry.platform.isEmpty() && entry.platform != platform)
            continue;
        VDataStructure node;
        node.sv(QStringLiteral("section"), entry.name);
        node.sv(QStringLiteral("Name"), entry.name);
        node.sv(QStringLiteral("Description"), entry.description);
        node.sv(QStringLiteral("Path"), entry.path);
        tree.AddStructure(node);
    }
    reply.SetValue(QStringLiteral("plugins"), tree.SerializeStructureBinary());
    return true;
}

bool RequestHandler::checkOmbrixUpdate(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const QString platform = request.gv(QStringLiteral("platform"));
    const int version = request.gv(QStringLiteral("version")).toInt();
    QString address;
    // The first matching entry wins, not the highest version, so fixture order decides; named
    // entries belong to plug-ins and are skipped. A version that does not parse counts as 0, and
    // no match answers an empty address with success.
    for (const UpdateEntry& entry : m_store.updates) {
        if (entry.name.isEmpty() && (entry.platform.isEmpty() || entry.platform == platform) && entry.version > version) {
            address = entry.address;
            break;
        }
    }
    reply.sv(QStringLiteral("address"), address);
    return true;
}

bool RequestHandler::checkPluginUpdate(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const QString name = request.gv(QStringLiteral("name"));
    const QString platform = request.gv(QStringLiteral("platform"));
    const int version = request.gv(QStringLiteral("version")).toInt();
    QString address;
    for (const UpdateEntry& entry : m_store.updates) {
        // Same first-match rule, limited to entries for the named plug-in; an empty address means
        // no update.
        if (!entry.name.isEmpty() && entry.name == name && (entry.platform.isEmpty() || entry.platform == platform)
            && entry.version > version) {
            address = entry.address;
            break;
        }
    }
    reply.sv(QStringLiteral("address"), address);
    return true;
}

bool RequestHandler::getAds(const MtkConfig&, SessionState&, MtkConfig& reply)
{
    reply.sv(QStringLiteral("big"), m_store.bigAd);
    reply.sv(QStringLiteral("small"), m_store.smallAd);
    return true;
}

bool RequestHandler::getUserIp(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    // Any known user is answered with the server's own address, not one of that user's addresses.
    if (!m_store.user(request.gv(UserKey)))
        return false;
    reply.sv(QStringLiteral("address"), m_host.serverAddress());
    return true;
}

bool RequestHandler::getServerPublicKey(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    // With a user name the key goes out for any known user; without one, only when the asked
    // address is this server's.
    const bool known = request.CheckKeyExist(UserKey)
        ? m_store.user(request.gv(UserKey)) != nullptr
        : request.gv(QStringLiteral("address")) == m_host.serverAddress();
    if (!known)
        return false;
    reply.SetValue(QStringLiteral("key"), m_host.serverPublicKey());
    return true;
}

bool RequestHandler::getUserPublicKey(const MtkConfig& request, SessionState&, MtkConfig& reply)
{
    const StoredUser* u = m_store.user(request.gv(UserKey));
    if (!u)
        return false;
    reply.SetValue(QStringLiteral("key"), u->publicKey);
    return true;
}

bool RequestHandler::getDirectoryKey(const MtkConfig&, SessionState&, MtkConfig& reply)
{
    // The key only: the link's key check already proved we hold its private
    // half, and signing a nonce of the asker's choice would make the server
    // key a signing service.
    reply.SetValue(QStringLiteral("key"), m_host.serverPublicKey());
    return true;
}

bool RequestHandler::getAuthenticationString(const MtkConfig&, SessionState& session, MtkConfig& reply)
{
    // Each request replaces any earlier challenge on this link, so only the latest one can be
    // answered.
    session.challenge = VCryptography::GenerateRandom();
    if (session.challenge.isEmpty())
        return false;
    reply.SetValue(QStringLiteral("authstring"), session.challenge);
    return true;
}

bool RequestHandler::authenticateUser(const MtkConfig& request, SessionState& session, MtkConfig&)
{
    // A challenge answers one attempt, right or wrong.
    const QByteArray challenge = session.challenge;
    session.challenge.clear();
    const StoredUser* u = m_store.user(request.gv(UserKey));
    // The answer must be an RSA-SHA signature of the challenge under the user's stored public key.
    if (!u || challenge.isEmpty()
        || !VCryptography::VerifyMessageRSASHA(u->publicKey, challenge, request.GetValue(QStringLiteral("authstring"))))
        return false;
    // As with Login, a main link cannot switch users; unlike Login, this sets session.user
    // directly and does not bind the link as main.
    if (session.main && session.user != u->name)
        return false;
    session.user = u->name;
    return true;
}
