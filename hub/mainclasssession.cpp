// The user's time logged in: login, the post-login refresh, reconnection and
// log-out.

#include "mainclass.h"

#include "connectionsthread.h"
#include "databaseoperations.h"
#include "fileaccess.h"
#include "ivplugin.h"
#include "mainservercommands.h"
#include "mondrelwaits.h"
#include "psettings.h"
#include "serviceport.h"
#include "tcpconnection.h"
#include "threadpoolcapacity.h"
#include "udptower.h"
#include "usernames.h"
#include "vcommonoperations.h"
#include "vservercommands.h"
#include "vutilities.h"
#include "waitmsec.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

std::atomic<int> g_postLoginDelayMs{5000};
std::atomic<int> g_reconnectIntervalMs{5000};

const char AccountFileName[] = "/account.acc";
// After the status is sent, before the plug-ins start.
constexpr qint64 PostStatusPauseMs = 200;
const char DamagedSuffix[] = ".damaged";

QString readAccountFile(const QString& path)
{
    QFile file(path);
    if (file.size() > OmbrixAccount::MaxAccountTextSize || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

// The server's copy replaces the saved one whole, or not at all.
bool writeAccountFile(const QString& path, const QString& text)
{
    return writePrivateFile(path, text.toLatin1());
}

MtkConfig exchangeTrigger()
{
    MtkConfig trigger;
    trigger.SetID();
    trigger.sv(QStringLiteral("command"), QStringLiteral("User::GetExchangeCommandTrigger"), true);
    return trigger;
}

void forEachPlugin(const QList<QObject*>& plugins, const std::function<void(IVPlugin*)>& call)
{
    for (QObject* object : plugins) {
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            call(plugin);
    }
}

// What the login learns from the service and the saved file.
struct AccountOpening
{
    bool opened = false;
    // Logged in to the service; refused: it answered and turned the user down.
    bool online = false;
    bool refused = false;
    // Neither the service nor the saved file gave an account text.
    bool noText = true;
};

// The login's part that waits for the service, off the GUI thread: the
// service's copy or the saved one, opened into own. The account locks itself.
AccountOpening openUserAccount(const QString& user, const QString& password,
                               const QSharedPointer<TcpConnection>& connection,
                               const QSharedPointer<OmbrixAccount>& own)
{
    const QString accountFile = VCommonOperations::userStorageFolder(user) + QLatin1String(AccountFileName);
    const QString saveTimeKey = VCommonOperations::lastSaveTimeKey(user);
    const QString address = VUtilities::getUserIp(user.toLower());
    const QByteArray key = VUtilities::getServerPublicKey(user.toLower());

    AccountOpening opening;
    QString text;
    if (!address.isEmpty() && !key.isEmpty() && connection->connectToHost(address, ServicePort, key)) {
        opening.online = VServerCommands::Login(user, password, connection);
        opening.refused = !opening.online;
    } else if (address.isEmpty()) {
        opening.refused = VUtilities::isServiceReachable();
    }
    // The server's copy replaces the saved one only once it is known to open
    // with this password: a damaged copy must not cost the good file. It is
    // tried on the account itself (empty at a login; a failed open leaves it
    // empty), so a large account is decrypted and parsed once, not twice.
    bool fetched = false;
    bool copyOpened = false;
    auto fetchFromServer = [&](bool keepSavedAside) {
        fetched = true;
        const QString copy = VServerCommands::getAccount(connection);
        if (copy.isEmpty() || !own->openAccount(copy, password, true))
            return;
        copyOpened = true;
        if (keepSavedAside && copyPrivateFile(accountFile, accountFile + QLatin1String(DamagedSuffix)))
            qWarning().noquote() << "The saved account" << accountFile << "does not open; the service's copy replaces it,"
                                 << "the file as it was is in" << accountFile + QLatin1String(DamagedSuffix);
        text = copy;
        if (writeAccountFile(accountFile, copy)) {
            PSettings::SetValue(saveTimeKey, VServerCommands::getLastAccountSaveTime(connection));
            grantUsersAccess(accountFile);
        }
    };
    if (opening.online) {
        if (QFile::exists(accountFile)) {
            const QDateTime serverTime = VServerCommands::getLastAccountSaveTime(connection);
            const QDateTime savedTime = PSettings::GetValue(saveTimeKey).toDateTime();
            if (serverTime.isValid() && (!savedTime.isValid() || serverTime > savedTime))
                fetchFromServer(false);
            else
                text = readAccountFile(accountFile);
        }
        if (text.isEmpty())
            fetchFromServer(false);
    }
    if (text.isEmpty())
        text = readAccountFile(accountFile);

    opening.opened = copyOpened || (!text.isEmpty() && own->openAccount(text, password, true));
    if (!opening.opened && opening.online && !fetched) {
        // The service took the password, but the saved copy does not open
        // with it (damaged, or sealed under an earlier password).
        fetchFromServer(true);
        opening.opened = copyOpened;
    }
    opening.noText = text.isEmpty();
    return opening;
}

// The service hears that the user is on-line, and where: the login's last
// requests, off the GUI thread like its first ones. Answers the monotonic
// clock's milliseconds when the status has gone.
qint64 announceOnline(const QSharedPointer<OmbrixAccount>& own, const QSharedPointer<TcpConnection>& connection)
{
    VCommonOperations::sendHostInformation();
    VServerCommands::UpdateUserStatus(own->getStatus(), connection);
    QElapsedTimer sent;
    sent.start();
    return sent.msecsSinceReference();
}

// Waits for the future while the calling thread's events go on.
template<typename T>
void awaitInEventLoop(const QFuture<T>& future)
{
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

template<typename T>
T resultInEventLoop(const QFuture<T>& future)
{
    awaitInEventLoop(future);
    return future.result();
}

} // namespace

void MainClass::setSessionTimings(int postLoginDelayMs, int reconnectIntervalMs)
{
    g_postLoginDelayMs = postLoginDelayMs;
    g_reconnectIntervalMs = reconnectIntervalMs;
}

void MainClass::adoptMainConnection(const QSharedPointer<TcpConnection>& connection)
{
    listenToMainConnection(connection);
    takeMainConnection(connection);
}

void MainClass::takeMainConnection(const QSharedPointer<TcpConnection>& connection)
{
    connection->setNotificationHost(this);
    connection->moveToThread(&m_workingThreadA);
    setMainConnection(connection);
}

void MainClass::listenToMainConnection(const QSharedPointer<TcpConnection>& connection)
{
    connect(connection.data(), &TcpConnection::signalConnectionEnded, this, &MainClass::slotMainServerConnectionLost);
    connect(connection.data(), &TcpConnection::signalCommandReceived, this,
            &MainClass::slotServerConnectionCommandReceived);
}

void MainClass::releaseMainConnection(int settleMs)
{
    const QSharedPointer<TcpConnection> connection = mainConnection();
    if (connection) {
        disconnect(connection.data(), &TcpConnection::signalConnectionEnded, this,
                   &MainClass::slotMainServerConnectionLost);
        disconnect(connection.data(), &TcpConnection::signalCommandReceived, this,
                   &MainClass::slotServerConnectionCommandReceived);
        connection->disconnectFromHost();
    }
    waitMsec(settleMs);
    setMainConnection(QSharedPointer<TcpConnection>());
}

void MainClass::setPostLoginJob(const QFuture<void>& job)
{
    QMutexLocker locker(&m_jobMutex);
    m_postLoginJob = job;
}

bool MainClass::loadUserData(QString user, QString password)
{
    m_lastLoginFailure = LoginFailure::None;
    // Waits given up by the last log-out count again.
    MondrelWaits::resume();
    // A typed name becomes a folder name: it may not lead anywhere else.
    if (!UserNames::isUsable(user)) {
        qDebug() << "MainClass: refusing the user name" << user;
        m_lastLoginFailure = LoginFailure::NameRefused;
        return false;
    }

    const QSharedPointer<TcpConnection> connection(
        new TcpConnection(*m_ioService, m_connectionsThread->getUdpTower()->getStrand()));
    takeMainConnection(connection);
    const QSharedPointer<OmbrixAccount> own = account();
    // The service may take every limit to answer: the GUI thread goes on
    // painting and taking a quit (which gives the waits up) meanwhile.
    ensureThreadPoolCapacity();
    const AccountOpening opening =
        resultInEventLoop(QtConcurrent::run(openUserAccount, user, password, connection, own));
    // The hub hears of the link only now, so that nothing it says is handled
    // before the account is open: its records are announced again once
    // connected to, and a link that ended meanwhile reconnects below.
    listenToMainConnection(connection);

    if (!opening.opened) {
        qDebug() << "MainClass: no account for" << user << "could be opened";
        if (opening.refused)
            m_lastLoginFailure = LoginFailure::WrongCredentials;
        // A login given up on the way out found the service as silent as
        // an unreachable one.
        else if (opening.noText && (!opening.online || MondrelWaits::isAbandoned()))
            m_lastLoginFailure = LoginFailure::ServiceUnreachable;
        else
            m_lastLoginFailure = LoginFailure::AccountDoesNotOpen;
        releaseMainConnection(0);
        return false;
    }

    m_sessionEnding = false;
    const QString database = PSettings::GetDatabaseName(own->getUserName());
    DatabaseOperations::openDatabase(database);
    grantUsersAccess(database);
    m_connectionsThread->setLoggedOut(false);

    own->setValue(QStringLiteral("tempPassword"), password);
    const QByteArray status = own->getSetting(QStringLiteral("settings/common/userStatus"));
    own->setStatus(status.isEmpty() ? 1 : status.toInt());

    DatabaseOperations().createTables();
    ensureThreadPoolCapacity();
    m_dataModels.youFollow()->load();

    m_pingThread.start(QThread::InheritPriority);
    waitMsec(30);
    m_pingThread.enableChecking();
    m_exchangeQueue.setAccount(own);
    m_exchangeQueue.start(QThread::InheritPriority);
    waitMsec(30);
    m_exchangeQueue.enableChecking();

    m_dataModels.usersList()->loadContacts();
    startTcpServer();
    // Off the GUI thread as well: a service that answered the login may
    // fall silent now.
    const qint64 statusSent = resultInEventLoop(QtConcurrent::run(announceOnline, own, connection));
    // The pause counts from the status leaving, not from this thread seeing
    // it gone: the contact rows filled meanwhile do not lengthen it.
    QElapsedTimer now;
    now.start();
    waitMsec(int(qBound<qint64>(0, PostStatusPauseMs - (now.msecsSinceReference() - statusSent), PostStatusPauseMs)));

    m_pluginManager.initialisePlugins();
    setPostLoginJob(QtConcurrent::run(this, &MainClass::syncAfterLogin));

    if (!opening.online || !connection->isConnected())
        slotMainServerConnectionLost();
    return true;
}

void MainClass::syncAfterLogin()
{
    const QSharedPointer<OmbrixAccount> own = account();
    const VDataStructurePtr contacts = own->getContacts();

    // Each batch of writes takes the tree's lock once; the contacts are told
    // of afterwards, as no lock may be held while the plug-ins hear of it.
    QStringList edited;
    QString names;
    {
        const VDataStructure::TreeLock lock(contacts);
        for (const VDataStructurePtr& contact : contacts->children()) {
            const QString name = contact->gv(QStringLiteral("username"));
            names += name + QLatin1Char(',');
            contact->sv(QStringLiteral("status"), QStringLiteral("-1"), true);
            edited.append(name);
        }
    }
    for (const QString& name : qAsConst(edited))
        m_dispatcher.contactEdited(name);
    if (m_sessionEnding)
        return;

    const MtkConfig statuses = MainServerCommands::getUserStatus(names);
    edited.clear();
    {
        const VDataStructure::TreeLock lock(contacts);
        for (int i = 0; i < statuses.size(); ++i) {
            const QString key = statuses.GetKey(i);
            if (!key.startsWith(QLatin1String("user::")))
                continue;
            const QString name = key.mid(6);
            if (!UserNames::isUsable(name))
                continue;
            contacts->setSetting(name + QStringLiteral("/status"), statuses.GetValue(i), true);
            edited.append(name);
        }
    }
    for (const QString& name : qAsConst(edited))
        m_dispatcher.contactEdited(name);

    // The buffered senders start a while after the statuses are in; a
    // log-out cuts the pause short.
    QElapsedTimer waited;
    waited.start();
    while (!m_sessionEnding && waited.elapsed() < g_postLoginDelayMs)
        waitMsec(50);
    if (m_sessionEnding)
        return;

    m_bufferedCommands.load();
    m_bufferedServerCommands.load();

    const QSharedPointer<TcpConnection> connection = mainConnection();
    if (connection && connection->isConnected())
        connection->pushCommand(exchangeTrigger());
}

void MainClass::slotMainServerConnectionLost()
{
    // Claimed at once: a second report arriving during the waits below must not start a second loop.
    if (m_reconnecting.exchange(true))
        return;
    if (account()->getUserName().isEmpty()) {
        // Logged out meanwhile: nothing to reconnect.
        m_reconnecting = false;
        return;
    }
    m_dispatcher.setStatusText(tr("Not Connected"));
    releaseMainConnection(200);
    m_stopReconnect = false;
    QMutexLocker locker(&m_jobMutex);
    m_reconnectJob = QtConcurrent::run(this, &MainClass::reconnectLoop);
}

void MainClass::slotReconnectHost()
{
    // Queued by a loop that log-out has stopped since: no new connection.
    if (m_stopReconnect || m_sessionEnding)
        return;
    releaseMainConnection(200);
    adoptMainConnection(QSharedPointer<TcpConnection>(
        new TcpConnection(*m_ioService, m_connectionsThread->getUdpTower()->getStrand())));
}

void MainClass::reconnectLoop()
{
    QElapsedTimer timer;
    timer.start();
    while (!m_stopReconnect) {
        if (timer.elapsed() > g_reconnectIntervalMs) {
            m_dispatcher.setStatusText(tr("Connecting..."));
            const QSharedPointer<OmbrixAccount> own = account();
            const QString user = own->getUserName().toLower();
            const QString address = VUtilities::getUserIp(user);
            const QByteArray key = VUtilities::getServerPublicKey(user);
            if (!address.isEmpty() && !key.isEmpty()) {
                // The GUI thread makes the connection object; wait until it has
                // replaced the previous one, not merely for any connection.
                const QSharedPointer<TcpConnection> previous = mainConnection();
                emit signalReconnectHost();
                waitMsec(500);
                while ((!mainConnection() || mainConnection() == previous) && !m_stopReconnect)
                    waitMsec(300);
                const QSharedPointer<TcpConnection> connection = mainConnection();
                if (connection && !m_stopReconnect && connection->connectToHost(address, ServicePort, key)
                    && VServerCommands::Login(user, own->getValue(QStringLiteral("tempPassword")), connection)) {
                    m_dispatcher.setStatusText(tr("Connected"));
                    waitMsec(500);
                    VServerCommands::UpdateUserStatus(own->getStatus(), connection);
                    VCommonOperations::sendHostInformation();
                    connection->pushCommand(exchangeTrigger());
                    forEachPlugin(m_pluginManager.pluginObjects(),
                                  [](IVPlugin* plugin) { plugin->refreshSettingsOnRecconect(); });
                    setPostLoginJob(QtConcurrent::run(this, &MainClass::syncAfterLogin));
                    break;
                }
                m_dispatcher.setStatusText(tr("Not Connected"));
            }
            timer.restart();
        }
        waitMsec(100);
    }
    m_reconnecting = false;
}

bool MainClass::unloadUserData()
{
    m_sessionEnding = true;
    // Whatever the server does, nothing below waits long for its answers.
    MondrelWaits::abandon();
    releaseMainConnection(100);
    // The post-login job loads the senders: it must be over before they stop,
    // or it would start them again on the account being logged out.
    QFuture<void> postLogin;
    {
        QMutexLocker locker(&m_jobMutex);
        postLogin = m_postLoginJob;
    }
    while (postLogin.isRunning())
        waitMsec(50);
    m_connectionsThread->setLoggedOut(true);
    m_pluginManager.stopPlugins();

    m_bufferedCommands.stop();
    m_bufferedServerCommands.stop();

    m_pingThread.stopChecking();
    m_pingThread.quit();
    m_pingThread.wait();
    m_connectionsThread->closeAllConnections();
    m_exchangeQueue.stopChecking();
    m_exchangeQueue.quit();
    m_exchangeQueue.wait();
    // Nothing of this user may be sent under, or handed to, the next one.
    m_exchangeQueue.clear();
    m_commandTower.clear();

    setAccount(QSharedPointer<OmbrixAccount>(new OmbrixAccount));
    stopTcpServer();

    m_stopReconnect = true;
    QFuture<void> reconnect;
    {
        QMutexLocker locker(&m_jobMutex);
        reconnect = m_reconnectJob;
    }
    reconnect.cancel();
    while (reconnect.isRunning())
        waitMsec(50);
    // A reconnection may have started another post-login job meanwhile.
    {
        QMutexLocker locker(&m_jobMutex);
        postLogin = m_postLoginJob;
    }
    while (postLogin.isRunning())
        waitMsec(50);

    // A connection made while the jobs were winding down goes too.
    releaseMainConnection(0);
    DatabaseOperations::closeDatabase();
    // The account is empty now: reloading empties the list, so no contact of
    // this user is left for the next one to see, whichever window shows it.
    m_dataModels.usersList()->slotLoadContacts();
    // Logged out: others in the process may wait for answers again.
    MondrelWaits::resume();
    return true;
}

void MainClass::startTcpServer()
{
    m_connectionsThread->startTcpServer();
}

void MainClass::stopTcpServer()
{
    m_connectionsThread->stopTcpServer();
}
