#include "servercommands.h"

#include "cdatamodels.h"
#include "connectionsthread.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "tcpconnection.h"
#include "threadpoolcapacity.h"
#include "udptower.h"
#include "vcommonoperations.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vutilities.h"
#include "waitmsec.h"

#include <QDebug>
#include <QHash>
#include <QStringList>
#include <QtConcurrent>

#include <atomic>

namespace {

std::atomic<int> g_afterRecordMs{150};
std::atomic<int> g_beforeRefetchMs{50};

const QString LocalPrefix = QStringLiteral("Local::");
const QString WebLocalPrefix = QStringLiteral("WebLocal::");

} // namespace

ServerCommands::ServerCommands(QObject* parent)
    : QObject(parent)
{
}

void ServerCommands::setExchangePacing(int afterRecordMs, int beforeRefetchMs)
{
    g_afterRecordMs = afterRecordMs;
    g_beforeRefetchMs = beforeRefetchMs;
}

void ServerCommands::slotCommandReceived(QString id, QString command)
{
    if (command.startsWith(LocalPrefix)) {
        ensureThreadPoolCapacity();
        QtConcurrent::run(this, &ServerCommands::processCommand, id, command);
        return;
    }
    processCommand(id, command);
}

void ServerCommands::processCommand(QString id, QString command)
{
    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    if (command.startsWith(LocalPrefix)) {
        const MtkConfig record = hub->commandTower()->takeInputCommand(id);
        if (record.size() > 0)
            handleLocalCommand(record);
        return;
    }
    if (command.startsWith(WebLocalPrefix) || command.contains(QLatin1String(":::")))
        announceToPlugins(id, command);
}

void ServerCommands::announceToPlugins(const QString& id, const QString& command)
{
    const QList<QObject*> plugins = MainClass::instance()->pluginManager()->pluginObjects();
    for (QObject* object : plugins) {
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            plugin->commandReceived(id, command);
    }
}

// The keys a host command needs, each with a value; an unknown command has
// no entry.
const QHash<QString, QStringList>& ServerCommands::requiredKeys()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("Local::ExchangeMessageAvailable"), {}},
        {QStringLiteral("Local::vcardupdate"), {QStringLiteral("username")}},
        {QStringLiteral("Local::userStatusChanged"), {QStringLiteral("username"), QStringLiteral("status")}},
        {QStringLiteral("Local::InitTunnelConnection"), {QStringLiteral("sender"), QStringLiteral("tunelid")}},
        {QStringLiteral("Local::InitUdpConnection"), {QStringLiteral("sender"), QStringLiteral("sessionid")}},
        {QStringLiteral("Local::Logout"), {}},
        {QStringLiteral("Local::RemoveUserFromFollowers"), {QStringLiteral("username")}},
    };
    return table;
}

// Records from peers (the exchange store, the buffered channel) carry the
// sender that the server or the peer link verified; the server's own records
// carry none. Peers send two host commands on purpose, each about
// themselves; anything else a peer asks of the host (a log-out, a status,
// a tunnel) is not theirs to ask.
bool ServerCommands::acceptedFromOrigin(const MtkConfig& record, const QString& command)
{
    const QString senderKey = QStringLiteral("Ombrix::sender");
    if (!record.CheckKeyExist(senderKey))
        return true;
    const QString sender = record.gv(senderKey);
    if (sender.isEmpty()) {
        qDebug() << "ServerCommands:" << command << "from an unverified sender - dropped";
        return false;
    }
    if (command != QLatin1String("Local::vcardupdate") && command != QLatin1String("Local::RemoveUserFromFollowers")) {
        qDebug() << "ServerCommands:" << command << "from the peer" << sender << "- dropped";
        return false;
    }
    // The server keeps names in the spelling they were registered with.
    if (sender.compare(record.gv(QStringLiteral("username")), Qt::CaseInsensitive) != 0) {
        qDebug() << "ServerCommands:" << command << "from" << sender << "about another user - dropped";
        return false;
    }
    return true;
}

void ServerCommands::handleLocalCommand(MtkConfig record)
{
    const QString command = record.gv(QStringLiteral("command"));
    const auto required = requiredKeys().constFind(command);
    if (required == requiredKeys().constEnd()) {
        qDebug() << "ServerCommands: unknown host command" << command << "- dropped";
        return;
    }
    for (const QString& key : required.value()) {
        if (record[key].isEmpty()) {
            qDebug() << "ServerCommands:" << command << "without" << key << "- dropped";
            return;
        }
    }
    if (!acceptedFromOrigin(record, command))
        return;

    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    if (command == QLatin1String("Local::ExchangeMessageAvailable")) {
        exchangeMessageAvailable();
    } else if (command == QLatin1String("Local::vcardupdate")) {
        vcardUpdate(record);
    } else if (command == QLatin1String("Local::userStatusChanged")) {
        userStatusChanged(record);
    } else if (command == QLatin1String("Local::InitTunnelConnection")) {
        if (const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread())
            pool->acceptTunnelConnection(record.gv(QStringLiteral("tunelid")), record.gv(QStringLiteral("sender")));
    } else if (command == QLatin1String("Local::InitUdpConnection")) {
        if (const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread())
            pool->acceptUdpConnection(record.gv(QStringLiteral("sender")), record.gv(QStringLiteral("sessionid")));
    } else if (command == QLatin1String("Local::Logout")) {
        hub->dispatcher()->logout();
    } else if (command == QLatin1String("Local::RemoveUserFromFollowers")) {
        const QSharedPointer<OmbrixAccount> account = hub->account();
        if (account.isNull())
            return;
        const QString user = record.gv(QStringLiteral("username"));
        account->stopFollowUser(user);
        VServerCommands::DisconnectFromUser(user, account->getUserName());
        hub->saveAccountAsync();
        hub->dataModels()->youFollow()->load();
    }
}

void ServerCommands::exchangeMessageAvailable()
{
    MainClass* hub = MainClass::instance();
    const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread();
    const QSharedPointer<OmbrixAccount> account = hub->account();
    // Logged out: there is nobody to fetch for.
    if (!pool || !pool->getUdpTower() || account.isNull() || account->getUserName().isEmpty())
        return;
    const QString own = account->getUserName();

    QSharedPointer<TcpConnection> connection(new TcpConnection(hub->ioService(), pool->getUdpTower()->getStrand()));
    const QString address = VUtilities::getUserIp(own);
    const QByteArray key = VUtilities::getServerPublicKey(own.toLower());
    if (connection->connectToHost(address, QStringLiteral("2004"), key)) {
        const QByteArray challenge = VServerCommands::GetAuthenticationString(connection);
        if (!challenge.isEmpty()
            && VServerCommands::VerifyUser(own, VCryptography::SignMessageRSASHA(account->getPrivateKey(), challenge),
                                           connection)) {
            VSignalsDispatcher* dispatcher = hub->dispatcher();
            dispatcher->userDownloadProgress(own, 100);
            QList<MtkConfig> list = VServerCommands::getExchangeCommands(connection);
            dispatcher->userDownloadProgress(own, 0);
            while (!list.isEmpty()) {
                for (const MtkConfig& record : qAsConst(list)) {
                    hub->commandTower()->putInputCommand(record);
                    waitMsec(g_afterRecordMs);
                }
                list.clear();
                dispatcher->userDownloadProgress(own, 100);
                waitMsec(g_beforeRefetchMs);
                list = VServerCommands::getExchangeCommands(connection);
                dispatcher->userDownloadProgress(own, 0);
            }
        }
    }
    connection->disconnectFromHost();
}

void ServerCommands::vcardUpdate(MtkConfig record)
{
    const QString user = QString::fromUtf8(record[QStringLiteral("username")]);
    const VDataStructurePtr vcard = MainServerCommands::getUserVCard(user);
    if (vcard.isNull())
        return;
    MainClass* hub = MainClass::instance();
    const QSharedPointer<OmbrixAccount> account = hub->account();
    if (account.isNull())
        return;
    vcard->sv(QStringLiteral("section"), QStringLiteral("vcard"), true);
    const VDataStructurePtr contacts = account->getContacts();
    {
        // Parallel jobs for one contact must not leave two vCards behind.
        static QMutex vcardMutex;
        QMutexLocker locker(&vcardMutex);
        const VDataStructurePtr contact = contacts->GetStructureByValue(QStringLiteral("section"), user, false);
        if (contact.isNull())
            return;
        const VDataStructurePtr old = contact->GetStructureByValue(QStringLiteral("section"), QStringLiteral("vcard"), false);
        if (!old.isNull())
            contacts->DeleteStructure(old);
        contact->AddStructure(vcard);
        contacts->setSetting(user + QStringLiteral("/fullName"), vcard->GetValue(QStringLiteral("fullName")), true);
        contacts->setSetting(user + QStringLiteral("/city"), vcard->GetValue(QStringLiteral("city")), true);
    }
    VCommonOperations::saveAccount(true);
    hub->dispatcher()->contactEdited(user);
}

void ServerCommands::userStatusChanged(MtkConfig record)
{
    const QString user = QString::fromUtf8(record[QStringLiteral("username")]);
    MainClass* hub = MainClass::instance();
    const QSharedPointer<OmbrixAccount> account = hub->account();
    if (account.isNull())
        return;
    const VDataStructurePtr contacts = account->getContacts();
    if (contacts->GetStructureByValue(QStringLiteral("section"), user, false).isNull())
        return;
    contacts->setSetting(user + QStringLiteral("/status"), record[QStringLiteral("status")], true);
    hub->dispatcher()->contactEdited(user);
}
