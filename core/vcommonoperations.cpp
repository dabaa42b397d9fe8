#include "vcommonoperations.h"

#include "accountsavequeue.h"
#include "commonresources.h"
#include "fileaccess.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "tcpconnection.h"
#include "vservercommands.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QIcon>

namespace {

const int DefaultListenerPort = 1500;

} // namespace

VCommonOperations::VCommonOperations(QObject* parent)
    : QObject(parent)
{
}

void VCommonOperations::setUserStatus(int status)
{
    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    const QSharedPointer<OmbrixAccount> account = hub->account();
    if (!account)
        return;
    account->setSetting(QStringLiteral("settings/common/userStatus"), QByteArray::number(status), true);
    account->setStatus(status);
    hub->dispatcher()->userStatusChanged(status);
    VServerCommands::UpdateUserStatus(status, hub->mainConnection());
    saveAccount(true);
}

void VCommonOperations::saveAccount(bool toServer)
{
    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    // The account asked for now is the one saved, even if a log-out replaces
    // the hub's account before a waiting save gets its turn.
    saveQueue().request(hub->account(), toServer);
}

AccountSaveQueue& VCommonOperations::saveQueue()
{
    static AccountSaveQueue queue(
        [] {
            MainClass* hub = MainClass::instance();
            return hub && hub->beginAccountSave();
        },
        [] {
            if (MainClass* hub = MainClass::instance())
                hub->endAccountSave();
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
    MainClass* hub = MainClass::instance();
    const QString folder = userStorageFolder(user);

    bool uploaded = false;
    QDateTime serverTime;
    // Only the logged-in account goes up: the main connection is its.
    if (toServer && hub && hub->account() == account) {
        const QString text = account->saveAccount();
        if (!text.isEmpty()) {
            const QSharedPointer<TcpConnection> connection = hub->mainConnection();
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
    MainClass* hub = MainClass::instance();
    if (!hub || password.isEmpty())
        return false;
    const QSharedPointer<OmbrixAccount> account = hub->account();
    if (!account || account->getUserName().isEmpty())
        return false;
    // The server learns the new password first: an account saved under a
    // password the server refused could no longer log in on-line, and the
    // next login with the old one would not open the saved file.
    const QByteArray derived = OmbrixAccount::derivePasswordValue(account->getUserName(), password);
    if (!VServerCommands::setPassword(derived, hub->mainConnection()))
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
    MainClass* hub = MainClass::instance();
    if (!hub)
        return false;
    const QSharedPointer<OmbrixAccount> account = hub->account();
    if (!account)
        return false;

    QString addresses;
    const QHostInfo host = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& address : host.addresses())
        addresses += address.toString() + QLatin1Char(',');

    const QString seen = VServerCommands::SendHostInformation(addresses, listenerPort(account), hub->mainConnection());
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
    MainClass* hub = MainClass::instance();
    const QSharedPointer<OmbrixAccount> account = hub->account();
    VServerCommands::updateVCard(account->getVCard()->SerializeStructure(), hub->mainConnection());
    const QStringList users = VServerCommands::GetConnectedUsers(hub->mainConnection());
    if (users.isEmpty())
        return;
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Local::vcardupdate"), true);
    record.sv(QStringLiteral("username"), account->getUserName(), true);
    for (const QString& user : users)
        hub->exchangeQueue()->enqueue(record, user);
}
