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

// Peers reach the host through the exchange store and the buffered channel;
// the server stamps such records with the sender it verified. A peer may
// speak about itself, never about another user.
bool ServerCommands::namesSomeoneElse(const MtkConfig& record)
{
    const QString sender = QStringLiteral("Ombrix::sender");
    if (!record.CheckKeyExist(sender))
        return false;
    return record.gv(sender).compare(record.gv(QStringLiteral("username")), Qt::CaseInsensitive) != 0;
}

void ServerCommands::handleLocalCommand(MtkConfig record)
{
    MainClass* hub = MainClass::instance();
    const QString command = record.gv(QStringLiteral("command"));
    auto missing = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            if (!record.CheckKeyExist(QLatin1String(key))) {
                qDebug() << "ServerCommands:" << command << "without" << key << "- dropped";
                return true;
            }
        }
        return false;
    };

    if (command == QLatin1String("Local::ExchangeMessageAvailable")) {
        exchangeMessageAvailable();
    } else if (command == QLatin1String("Local::vcardupdate")) {
        if (missing({"username"}))
            return;
        if (namesSomeoneElse(record)) {
            qDebug() << "ServerCommands: vCard update from" << record.gv("Ombrix::sender") << "about another user - dropped";
            return;
        }
        vcardUpdate(record);
    } else if (command == QLatin1String("Local::userStatusChanged")) {
        if (missing({"username", "status"}))
            return;
        if (namesSomeoneElse(record)) {
            qDebug() << "ServerCommands: status change from" << record.gv("Ombrix::sender") << "about another user - dropped";
            return;
        }
        userStatusChanged(record);
    } else if (command == QLatin1String("Local::InitTunnelConnection")) {
        if (missing({"sender", "tunelid"}))
            return;
        if (const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread())
            pool->acceptTunnelConnection(record.gv(QStringLiteral("tunelid")), record.gv(QStringLiteral("sender")));
    } else if (command == QLatin1String("Local::InitUdpConnection")) {
        if (missing({"sender", "sessionid"}))
            return;
        if (const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread())
            pool->acceptUdpConnection(record.gv(QStringLiteral("sender")), record.gv(QStringLiteral("sessionid")));
    } else if (command == QLatin1String("Local::Logout")) {
        hub->dispatcher()->logout();
    } else if (command == QLatin1String("Local::RemoveUserFromFollowers")) {
        if (missing({"username"}))
            return;
        if (namesSomeoneElse(record)) {
            qDebug() << "ServerCommands: follower removal from" << record.gv("Ombrix::sender") << "about another user - dropped";
            return;
        }
        const QSharedPointer<OmbrixAccount> account = hub->account();
        const QString user = record.gv(QStringLiteral("username"));
        account->stopFollowUser(user);
        VServerCommands::DisconnectFromUser(user, account->getUserName());
        QtConcurrent::run([] { VCommonOperations::saveAccount(true); });
        hub->dataModels()->youFollow()->load();
    } else {
        qDebug() << "ServerCommands: unknown host command" << command << "- dropped";
    }
}

void ServerCommands::exchangeMessageAvailable()
{
    MainClass* hub = MainClass::instance();
    const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread();
    const QSharedPointer<OmbrixAccount> account = hub->account();
    if (!pool || !pool->getUdpTower())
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
