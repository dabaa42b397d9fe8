#include "vcommonoperations.h"

#include "accountsavequeue.h"
#include "commonresources.h"
#include "fileaccess.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "tcpconnection.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QIcon>
#include <QMutex>

namespace {

const int DefaultListenerPort = 1500;

QMutex g_environmentMutex;
VCommonOperations::Environment g_environment;

QSharedPointer<OmbrixAccount> accountOf(const VCommonOperations::Environment& environment)
{
    return environment.account ? environment.account() : QSharedPointer<OmbrixAccount>();
}

QSharedPointer<TcpConnection> mainConnectionOf(const VCommonOperations::Environment& environment)
{
    return environment.mainConnection ? environment.mainConnection() : QSharedPointer<TcpConnection>();
}

} // namespace

void VCommonOperations::setEnvironment(Environment environment)
{
    QMutexLocker locker(&g_environmentMutex);
    g_environment = std::move(environment);
}

VCommonOperations::Environment VCommonOperations::environment()
{
    QMutexLocker locker(&g_environmentMutex);
    return g_environment;
}

VCommonOperations::VCommonOperations(QObject* parent)
    : QObject(parent)
{
}

void VCommonOperations::setUserStatus(int status)
{
    const Environment environment = VCommonOperations::environment();
    const QSharedPointer<OmbrixAccount> account = accountOf(environment);
    if (!account)
        return;
    account->setSetting(QStringLiteral("settings/common/userStatus"), QByteArray::number(status), true);
    account->setStatus(status);
    if (VSignalsDispatcher* dispatcher = environment.dispatcher ? environment.dispatcher() : nullptr)
        dispatcher->userStatusChanged(status);
    VServerCommands::UpdateUserStatus(status, mainConnectionOf(environment));
    saveAccount(true);
}

void VCommonOperations::saveAccount(bool toServer)
{
    // The account asked for now is the one saved, even if a log-out replaces
    // the logged-in account before a waiting save gets its turn.
    const QSharedPointer<OmbrixAccount> account = accountOf(environment());
    if (account)
        saveQueue().request(account, toServer);
}

AccountSaveQueue& VCommonOperations::saveQueue()
{
    static AccountSaveQueue queue(
        [] {
            const Environment environment = VCommonOperations::environment();
            return environment.tryBeginSave && environment.tryBeginSave();
        },
        [] {
            const Environment environment = VCommonOperations::environment();
            if (environment.endSave)
                environment.endSave();
        },
        &VCommonOperations::saveNow);
    return queue;
}

void VCommonOperations::saveNow(const QSharedPointer<OmbrixAccount>& account, bool toServer)
{
    if (!account)
        return;
    const QString user = account->getUserName();
    // Nobody logged in: there is no folder to write to, and an empty account
    // must never replace a saved one.
    if (user.isEmpty())
        return;
    const Environment environment = VCommonOperations::environment();
    const QString folder = userStorageFolder(user);

    bool uploaded = false;
    QDateTime serverTime;
    // Only the logged-in account goes up: the main connection is its.
    if (toServer && accountOf(environment) == account) {
        const QString text = account->saveAccount();
        if (!text.isEmpty()) {
            const QSharedPointer<TcpConnection> connection = mainConnectionOf(environment);
            uploaded = VServerCommands::saveAccount(text, connection);
            if (uploaded)
                serverTime = VServerCommands::getLastAccountSaveTime(connection);
        }
    }

    const QString text = account->saveAccount();
    if (text.isEmpty() || account->getUserName() != user)
        return;
    const bool written = writePrivateFile(folder + QStringLiteral("/account.acc"), text.toLatin1());
    if (!written)
        qDebug() << "VCommonOperations: could not write the account file in" << folder;

    // At the next login a server copy later than this time replaces the
    // file. So the time moves only when both the file and the server hold
    // this save: after a failed upload (or an unanswered time) the next
    // login still trusts the file, after a failed write it fetches the
    // server's copy.
    if (written && uploaded && serverTime.isValid())
        PSettings::SetValue(lastSaveTimeKey(user), serverTime);
}

QString VCommonOperations::userStorageFolder(const QString& user)
{
    return PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/") + user.toLower());
}

QString VCommonOperations::lastSaveTimeKey(const QString& user)
{
    return QStringLiteral("lastAccountSaveTime/") + user.toLower();
}

bool VCommonOperations::setPassword(QString password)
{
    if (password.isEmpty())
        return false;
    const Environment environment = VCommonOperations::environment();
    const QSharedPointer<OmbrixAccount> account = accountOf(environment);
    if (!account || account->getUserName().isEmpty())
        return false;
    // The server learns the new password first: an account saved under a
    // password the server refused could no longer log in on-line, and the
    // next login with the old one would not open the saved file.
    const QByteArray derived = OmbrixAccount::derivePasswordValue(account->getUserName(), password);
    if (!VServerCommands::setPassword(derived, mainConnectionOf(environment)))
        return false;
    account->setPassword(password);
    // The reconnect loop logs in again with this value.
    account->setValue(QStringLiteral("tempPassword"), password);
    saveAccount(true);
    return true;
}

int VCommonOperations::listenerPort(const QSharedPointer<OmbrixAccount>& account)
{
    if (!account)
        return DefaultListenerPort;
    bool ok = false;
    const int port = QString::fromUtf8(account->getSetting(QStringLiteral("servers/tcpport"))).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return DefaultListenerPort;
    return port;
}

bool VCommonOperations::sendHostInformation()
{
    const Environment environment = VCommonOperations::environment();
    const QSharedPointer<OmbrixAccount> account = accountOf(environment);
    if (!account)
        return false;

    QString addresses;
    const QHostInfo host = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& address : host.addresses())
        addresses += address.toString() + QLatin1Char(',');

    const QString seen = VServerCommands::SendHostInformation(addresses, listenerPort(account), mainConnectionOf(environment));
    if (seen.isEmpty())
        return false;
    account->setSetting(QStringLiteral("externalIp"), seen.toUtf8(), true);
    return true;
}

void VCommonOperations::fillCountryCombo(QComboBox* box)
{
    if (!box)
        return;
    ensureCommonResources();
    QFile file(QStringLiteral(":/texts/Resources/countrycodes.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (;;) {
        const QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (parts.size() > 1)
            box->addItem(QIcon(QStringLiteral(":/Flags/Resources/") + parts.at(0) + QStringLiteral(".png")),
                         parts.at(1).trimmed(), parts.at(0));
    }
}

void VCommonOperations::announceOwnVCard()
{
    const Environment environment = VCommonOperations::environment();
    const QSharedPointer<OmbrixAccount> account = accountOf(environment);
    if (!account)
        return;
    const QSharedPointer<TcpConnection> connection = mainConnectionOf(environment);
    VServerCommands::updateVCard(account->getVCard()->SerializeStructure(), connection);
    const QStringList users = VServerCommands::GetConnectedUsers(connection);
    if (users.isEmpty() || !environment.sendThroughExchange)
        return;
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Local::vcardupdate"), true);
    record.sv(QStringLiteral("username"), account->getUserName(), true);
    for (const QString& user : users)
        environment.sendThroughExchange(record, user);
}
