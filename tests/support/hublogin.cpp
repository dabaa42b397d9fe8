/*
 * Logs the hub into the standin server for tests in two layers. openSession builds a link on the
 * connection pool's UDP tower strand, connects it to the user's server address with the server's
 * public key, logs in, then fetches the account text and opens it with the password. logIn
 * installs that account and link on the hub, reopens the pool and routes pushed records to the
 * hub's slot, and logOut undoes those steps. Each failure gives a null link, with the reason
 * written through the optional error pointer.
 */
#include "hublogin.h"

#include "connectionsthread.h"
#include "mainclass.h"
#include "udptower.h"
#include "vservercommands.h"
#include "vutilities.h"

namespace {

// Writes the reason only when the caller passed an error pointer, then gives the null link that
// every failing path of openSession returns.
QSharedPointer<TcpConnection> fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return QSharedPointer<TcpConnection>();
}

} // namespace

namespace HubLogin {

QSharedPointer<TcpConnection> openSession(const QString& user, const QString& password,
                                          QSharedPointer<OmbrixAccount>* account, QString* error)
{
    MainClass* hub = MainClass::instance();
    if (!hub)
        return fail(error, QStringLiteral("no hub"));
    const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread();
    // waitForReady blocks up to 10 s for the pool thread; the tower must exist because the new
    // link runs on its strand.
    if (!pool || !pool->waitForReady(10000) || !pool->getUdpTower())
        return fail(error, QStringLiteral("the connection pool is not running"));

    QSharedPointer<TcpConnection> link(new TcpConnection(hub->ioService(), pool->getUdpTower()->getStrand()));
    const QString address = VUtilities::getUserIp(user);
    const QByteArray key = VUtilities::getServerPublicKey(user);
    if (address.isEmpty() || key.isEmpty())
        return fail(error, QStringLiteral("no server address or key for ") + user);
    // 2004 is the fixed server port, the same one the standin control code probes before starting
    // a process.
    if (!link->connectToHost(address, QStringLiteral("2004"), key))
        return fail(error, QStringLiteral("cannot connect to ") + address);
    if (!VServerCommands::Login(user, password, link))
        return fail(error, QStringLiteral("login refused for ") + user);
    const QString text = VServerCommands::getAccount(link);
    QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
    // An empty answer and an account that will not open both fail here; the link, already logged
    // in, is closed before null is returned.
    if (text.isEmpty() || !opened->openAccount(text, password, true)) {
        link->disconnectFromHost();
        return fail(error, QStringLiteral("the account of ") + user + QStringLiteral(" does not open"));
    }
    if (account)
        *account = opened;
    return link;
}

QSharedPointer<TcpConnection> logIn(const QString& user, const QString& password, QString* error)
{
    QSharedPointer<OmbrixAccount> account;
    const QSharedPointer<TcpConnection> link = openSession(user, password, &account, error);
    if (!link)
        return link;
    MainClass* hub = MainClass::instance();
    // The account goes in and the pool is reopened before the link becomes the main connection.
    hub->setAccount(account);
    hub->connectionsThread()->setLoggedOut(false);
    link->setNotificationHost(hub);
    // Only the link's thread affinity moves to working thread A; the queued connection below still
    // delivers each record on the hub's thread.
    link->moveToThread(hub->workingThreadA());
    // Set before the slot is connected: records announced on connecting are
    // taken from the main link, which must be this one by then.
    hub->setMainConnection(link);
    QObject::connect(link.data(), &MondrelConnection::signalCommandReceived, hub,
                     &MainClass::slotServerConnectionCommandReceived, Qt::QueuedConnection);
    return link;
}

void logOut()
{
    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    if (const QSharedPointer<TcpConnection> link = hub->mainConnection()) {
        // Cutting every signal from the link to the hub first keeps records that arrive during the
        // disconnect away from the hub's slot.
        QObject::disconnect(link.data(), nullptr, hub, nullptr);
        link->disconnectFromHost();
    }
    hub->setMainConnection(QSharedPointer<TcpConnection>());
    hub->connectionsThread()->setLoggedOut(true);
    // The hub is left holding an empty account object rather than a null pointer.
    hub->setAccount(QSharedPointer<OmbrixAccount>(new OmbrixAccount));
}

} // namespace HubLogin
