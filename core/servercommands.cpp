/*
 * Routes each input-mailbox notification. Host commands with the "Local::" prefix are taken out of
 * the mailbox on a pool job and dispatched through a static table. The table checks the required
 * keys and the sender's right to ask before it calls a member handler. Plug-in commands are passed
 * to every IVPlugin. Handlers reach the rest of the client only through the Environment functions,
 * each checked before use. exchangeMessageAvailable drains the server's exchange store into the
 * mailbox, paced by two process-wide delays that tests can change.
 */
#include "servercommands.h"

#include "iocommandstower.h"
#include "ivplugin.h"
#include "mainservercommands.h"
#include "ombrixaccount.h"
#include "tcpconnection.h"
#include "serverlink.h"
#include "serviceport.h"
#include "threadpoolcapacity.h"
#include "usernames.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"
#include "vutilities.h"
#include "waitmsec.h"

#include <QDebug>
#include <QMutex>
#include <QtConcurrent>

#include <atomic>

namespace {

// These are atomic because pool jobs of every instance read them while setExchangePacing may write
// them.
std::atomic<int> g_afterRecordMs{150};
std::atomic<int> g_beforeRefetchMs{50};

// Compared case-sensitively with startsWith, so the exact spelling of the prefix decides the
// route.
const QString LocalPrefix = QStringLiteral("Local::");
const QString WebLocalPrefix = QStringLiteral("WebLocal::");

} // namespace

// Who may send it: the server's own records carry no "Ombrix::sender"; a
// command that peers may send is about the peer itself ("username" is its
// name).
struct ServerCommands::HostCommand
{
    // Matched exactly against the record's "command" value.
    QString name;
    QStringList requiredKeys; // each must hold a value
    // When false, any record carrying "Ombrix::sender" is dropped by acceptedFromOrigin.
    bool fromPeers;
    // Called through this->*handler only after the key and origin checks pass.
    void (ServerCommands::*handler)(const MtkConfig& record);
};

// The table is a function-local static, built once on the first call with thread-safe
// initialisation, since concurrent pool jobs reach it. Only vcardupdate and
// RemoveUserFromFollowers may come from peers.
const QList<ServerCommands::HostCommand>& ServerCommands::hostCommands()
{
    const QString username = QStringLiteral("username");
    const QString sender = QStringLiteral("sender");
    static const QList<HostCommand> table{
        {QStringLiteral("Local::ExchangeMessageAvailable"), {}, false, &ServerCommands::exchangeMessageAvailable},
        {QStringLiteral("Local::vcardupdate"), {username}, true, &ServerCommands::vcardUpdate},
        {QStringLiteral("Local::userStatusChanged"), {username, QStringLiteral("status")}, false,
         &ServerCommands::userStatusChanged},
        {QStringLiteral("Local::InitTunnelConnection"), {sender, QStringLiteral("tunelid")}, false,
         &ServerCommands::initTunnelConnection},
        {QStringLiteral("Local::InitUdpConnection"), {sender, QStringLiteral("sessionid")}, false,
         &ServerCommands::initUdpConnection},
        {QStringLiteral("Local::Logout"), {}, false, &ServerCommands::logout},
        {QStringLiteral("Local::RemoveUserFromFollowers"), {username}, true, &ServerCommands::removeUserFromFollowers},
    };
    return table;
}

ServerCommands::ServerCommands(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

// Changes the pacing for every instance at once, since both values live at namespace level.
void ServerCommands::setExchangePacing(int afterRecordMs, int beforeRefetchMs)
{
    g_afterRecordMs = afterRecordMs;
    g_beforeRefetchMs = beforeRefetchMs;
}

// Host commands go to the global pool after it is given spare threads, so a handler that blocks on
// the network does not hold up the caller. Everything else runs inline.
void ServerCommands::slotCommandReceived(QString id, QString command)
{
    if (command.startsWith(LocalPrefix)) {
        ensureThreadPoolCapacity();
        // The job calls a member on this, so the object must outlive every job it started.
        QtConcurrent::run(this, &ServerCommands::processCommand, id, command);
        return;
    }
    processCommand(id, command);
}

// Records that are neither host nor plug-in commands are left in the mailbox untouched.
void ServerCommands::processCommand(QString id, QString command)
{
    if (command.startsWith(LocalPrefix)) {
        // The record is removed from the mailbox by id; an empty result is ignored.
        const MtkConfig record = m_environment.inputMailbox->takeInputCommand(id);
        if (record.size() > 0)
            handleLocalCommand(record);
        return;
    }
    if (command.startsWith(WebLocalPrefix) || command.contains(QLatin1String(":::")))
        announceToPlugins(id, command);
}

// The plug-in list is fetched anew on each call, and objects that do not implement IVPlugin are
// skipped.
void ServerCommands::announceToPlugins(const QString& id, const QString& command)
{
    if (!m_environment.plugins)
        return;
    const QList<QObject*> plugins = m_environment.plugins();
    for (QObject* object : plugins) {
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            plugin->commandReceived(id, command);
    }
}

// Returns a null pointer when no account function is wired, the same as a function that finds no
// account.
QSharedPointer<OmbrixAccount> ServerCommands::account() const
{
    return m_environment.account ? m_environment.account() : QSharedPointer<OmbrixAccount>();
}

// Records from peers (the exchange store, the buffered channel) carry the
// sender that the server or the peer link verified; the server's own records
// carry none. Peers send two host commands on purpose, each about
// themselves; anything else a peer asks of the host (a log-out, a status,
// a tunnel) is not theirs to ask.
bool ServerCommands::acceptedFromOrigin(const MtkConfig& record, const HostCommand& command)
{
    // The key's presence decides. A record with the key present but empty is dropped below, rather
    // than treated as the server's own.
    const QString senderKey = QStringLiteral("Ombrix::sender");
    if (!record.CheckKeyExist(senderKey))
        return true;
    const QString sender = record.gv(senderKey);
    if (sender.isEmpty()) {
        qDebug() << "ServerCommands:" << command.name << "from an unverified sender - dropped";
        return false;
    }
    if (!command.fromPeers) {
        qDebug() << "ServerCommands:" << command.name << "from the peer" << sender << "- dropped";
        return false;
    }
    // The server keeps names in the spelling they were registered with.
    if (sender.compare(record.gv(QStringLiteral("username")), Qt::CaseInsensitive) != 0) {
        qDebug() << "ServerCommands:" << command.name << "from" << sender << "about another user - dropped";
        return false;
    }
    return true;
}

// Checks run in a fixed order: known name, then every required key non-empty, then origin. The
// first failure logs and drops the record.
void ServerCommands::handleLocalCommand(MtkConfig record)
{
    const QString name = record.gv(QStringLiteral("command"));
    const QList<HostCommand>& table = hostCommands();
    const auto command =
        std::find_if(table.cbegin(), table.cend(), [&name](const HostCommand& row) { return row.name == name; });
    if (command == table.cend()) {
        qDebug() << "ServerCommands: unknown host command" << name << "- dropped";
        return;
    }
    for (const QString& key : command->requiredKeys) {
        // A required key whose value is empty drops the record, the same as an unknown command.
        if (record[key].isEmpty()) {
            qDebug() << "ServerCommands:" << name << "without" << key << "- dropped";
            return;
        }
    }
    // The handler runs through the member pointer on this object, on the same pool thread.
    if (acceptedFromOrigin(record, *command))
        (this->*command->handler)(record);
}

// Signs in to the user's own server and keeps fetching batches of exchange records until a fetch
// returns none, putting each record into the input mailbox. Once a connection exists, every path
// reaches the disconnect at the end.
void ServerCommands::exchangeMessageAvailable(const MtkConfig&)
{
    const QSharedPointer<OmbrixAccount> account = this->account();
    // Logged out: there is nobody to fetch for.
    if (account.isNull() || account->getUserName().isEmpty() || !m_environment.newServerLink)
        return;
    const QSharedPointer<TcpConnection> connection = m_environment.newServerLink();
    if (!connection)
        return;
    const QString own = account->getUserName();

    const QString address = VUtilities::getUserIp(own);
    // The server key is looked up by the lower-cased name, while the address is looked up by the
    // name as stored.
    const QByteArray key = VUtilities::getServerPublicKey(own.toLower());
    if (connection->connectToHost(address, ServicePort, key)) {
        if (OwnLink::signIn(connection.data(), account)) {
            VSignalsDispatcher* dispatcher = m_environment.dispatcher;
            // Progress is set to 100 while each fetch runs and back to 0 after it.
            dispatcher->userDownloadProgress(own, 100);
            QList<MtkConfig> list = VServerCommands::getExchangeCommands(connection);
            dispatcher->userDownloadProgress(own, 0);
            while (!list.isEmpty()) {
                for (const MtkConfig& record : qAsConst(list)) {
                    m_environment.inputMailbox->putInputCommand(record);
                    // At the default 150 ms, a batch of 10 records takes about 1.5 s before the
                    // next fetch.
                    waitMsec(g_afterRecordMs);
                }
                list.clear();
                dispatcher->userDownloadProgress(own, 100);
                waitMsec(g_beforeRefetchMs);
                // The loop ends when a fetch comes back empty.
                list = VServerCommands::getExchangeCommands(connection);
                dispatcher->userDownloadProgress(own, 0);
            }
        }
    }
    connection->disconnectFromHost();
}

void ServerCommands::vcardUpdate(const MtkConfig& record)
{
    const QString user = QString::fromUtf8(record[QStringLiteral("username")]);
    // A name that UserNames::isUsable rejects ends the command before the server is asked for a
    // vCard.
    if (!UserNames::isUsable(user))
        return;
    const VDataStructurePtr vcard = MainServerCommands::getUserVCard(user);
    if (vcard.isNull())
        return;
    const QSharedPointer<OmbrixAccount> account = this->account();
    if (account.isNull())
        return;
    // Tagging the vCard as the "vcard" section lets the next update find and replace it.
    vcard->sv(QStringLiteral("section"), QStringLiteral("vcard"), true);
    const VDataStructurePtr contacts = account->getContacts();
    {
        // Parallel jobs for one contact must not leave two vCards behind.
        static QMutex vcardMutex;
        QMutexLocker locker(&vcardMutex);
        // A user who is not already a contact gets no vCard; returning here also releases the
        // lock.
        const VDataStructurePtr contact = contacts->GetStructureByValue(QStringLiteral("section"), user, false);
        if (contact.isNull())
            return;
        const VDataStructurePtr old = contact->GetStructureByValue(QStringLiteral("section"), QStringLiteral("vcard"), false);
        if (!old.isNull())
            contacts->DeleteStructure(old);
        contact->AddStructure(vcard);
        // fullName and city are also copied into flat settings keyed "user/fullName" and
        // "user/city".
        contacts->setSetting(user + QStringLiteral("/fullName"), vcard->GetValue(QStringLiteral("fullName")), true);
        contacts->setSetting(user + QStringLiteral("/city"), vcard->GetValue(QStringLiteral("city")), true);
    }
    // Saving and notifying run after the lock is released, so a slow save does not hold up other
    // vCard jobs.
    if (m_environment.saveAccount)
        m_environment.saveAccount();
    m_environment.dispatcher->contactEdited(user);
}

// A status for a user who is not a contact is ignored. The raw value is stored under
// "user/status".
void ServerCommands::userStatusChanged(const MtkConfig& record)
{
    const QString user = QString::fromUtf8(record[QStringLiteral("username")]);
    const QSharedPointer<OmbrixAccount> account = this->account();
    if (account.isNull() || !UserNames::isUsable(user))
        return;
    const VDataStructurePtr contacts = account->getContacts();
    if (contacts->GetStructureByValue(QStringLiteral("section"), user, false).isNull())
        return;
    contacts->setSetting(user + QStringLiteral("/status"), record[QStringLiteral("status")], true);
    m_environment.dispatcher->contactEdited(user);
}

// The table already required both values to be non-empty. With acceptTunnel unwired, the request
// is dropped without a log line.
void ServerCommands::initTunnelConnection(const MtkConfig& record)
{
    if (m_environment.acceptTunnel)
        m_environment.acceptTunnel(record.gv(QStringLiteral("tunelid")), record.gv(QStringLiteral("sender")));
}

// The argument order differs from acceptTunnel: here the sender comes first.
void ServerCommands::initUdpConnection(const MtkConfig& record)
{
    if (m_environment.acceptUdp)
        m_environment.acceptUdp(record.gv(QStringLiteral("sender")), record.gv(QStringLiteral("sessionid")));
}

// Reachable only from the server's own records, since this row does not allow peers.
void ServerCommands::logout(const MtkConfig&)
{
    m_environment.dispatcher->logout();
}

// A peer may send this only about itself, so the user removed is the sender.
// VServerCommands::DisconnectFromUser is then called with that name and the own user name, before
// the save.
void ServerCommands::removeUserFromFollowers(const MtkConfig& record)
{
    const QSharedPointer<OmbrixAccount> account = this->account();
    if (account.isNull())
        return;
    const QString user = record.gv(QStringLiteral("username"));
    account->stopFollowUser(user);
    VServerCommands::DisconnectFromUser(user, account->getUserName());
    if (m_environment.saveAccount)
        m_environment.saveAccount();
    if (m_environment.followsChanged)
        m_environment.followsChanged();
}
