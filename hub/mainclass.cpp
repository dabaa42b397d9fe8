#include "mainclass.h"

#include "connectionsthread.h"
#include "mondrelwaits.h"
#include "tcpconnection.h"
#include "waitmsec.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <utility>

namespace {

std::atomic<MainClass*> g_instance{nullptr};
std::atomic<bool> g_ready{false};
std::atomic<bool> g_destroyed{false};

QRecursiveMutex& creationMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// Deletes the hub at process exit.
struct HubDeleter
{
    ~HubDeleter()
    {
        MainClass* hub = g_instance.exchange(nullptr);
        g_destroyed = true;
        delete hub;
    }
};

// The object replaced may be the last reference to a link or a tree, whose
// destruction takes time or locks of its own: it dies after the lock is let go.
template <typename T>
void replaceHeld(QMutex& mutex, QSharedPointer<T>& held, const QSharedPointer<T>& value)
{
    QSharedPointer<T> old;
    {
        QMutexLocker locker(&mutex);
        old = std::exchange(held, value);
    }
}

} // namespace

MainClass* MainClass::instance()
{
    if (g_ready)
        return g_instance;
    if (g_destroyed)
        return nullptr;
    // Held through construction: other threads wait for a started hub, while
    // the constructing thread (re-entered from the start-up wait) gets it as is.
    QMutexLocker locker(&creationMutex());
    if (MainClass* hub = g_instance)
        return hub;
    if (g_destroyed)
        return nullptr;
    static HubDeleter deleter;
    MainClass* hub = new MainClass;
    g_instance = hub;
    hub->start();
    g_ready = true;
    return hub;
}

MainClass::MainClass()
    : m_ioService(std::make_shared<boost::asio::io_context>())
    , m_ioWork(std::make_shared<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          m_ioService->get_executor()))
    , m_version(1096)
    , m_platform(QStringLiteral("win32"))
    , m_account(new OmbrixAccount)
    , m_dataStructure(VDataStructure::create())
    , m_serverCommands(serverCommandsEnvironment())
    , m_connectionsThread(new ConnectionsThread(*m_ioService))
    , m_bufferedCommands(bufferedCommandsEnvironment())
    , m_bufferedServerCommands(bufferedServerCommandsEnvironment())
    , m_resourcesProvider(resourcesEnvironment())
    , m_dataModels(modelEnvironment())
    , m_qmlObjects(usersOperationsEnvironment())
{
    auto io = m_ioService;
    m_ioThread = std::thread([io] { io->run(); });
    // Events reach the plug-ins in load order.
    m_dispatcher.setPluginSource([this] { return m_pluginManager.pluginObjects(); });
    m_pluginManager.setHost(this);
    installCommonOperationsEnvironment();
}

void MainClass::start()
{
    CUsersList* contacts = m_dataModels.usersList();
    connect(&m_dispatcher, &VSignalsDispatcher::signalNewContactAdded, contacts, &CUsersList::addUser);
    // Taken on the raising thread and applied in bursts on the model's: after
    // login every contact changes twice, and one sort per burst instead of one
    // per change keeps the window responsive.
    connect(&m_dispatcher, &VSignalsDispatcher::signalContactEdited, contacts, &CUsersList::contactChanged,
            Qt::DirectConnection);
    m_workingThreadA.start(QThread::InheritPriority);
    m_workingThreadB.start(QThread::InheritPriority);
    wireDelivery();
    m_connectionsThread->moveToThread(&m_workingThreadA);
    m_connectionsThread->start(QThread::InheritPriority);
    m_commandTower.moveToThread(&m_workingThreadB);
    m_serverCommands.moveToThread(&m_workingThreadB);
    waitMsec(200);
    // The main connection is made on the pool's strand, so the pool must be up.
    if (!m_connectionsThread->waitForReady(10000))
        qWarning() << "MainClass: the connection pool did not start";
    connect(&m_commandTower, &IOCommandsTower::signalInputCommandReceived, &m_serverCommands,
            &ServerCommands::slotCommandReceived);
    connect(&m_pingThread, &VPingThread::signalMainConnectionLost, this, &MainClass::slotMainServerConnectionLost);
    connect(&m_dispatcher, &VSignalsDispatcher::signalUserDownloadProgress, contacts,
            &CUsersList::setDownloadProgress);
    connect(&m_dispatcher, &VSignalsDispatcher::signalUserUploadProgress, contacts, &CUsersList::setUploadProgress);
    connect(this, &MainClass::signalReconnectHost, this, &MainClass::slotReconnectHost);
}

MainClass::~MainClass()
{
    // Qt 5 aborts when a running thread's object dies, whichever way we got here.
    shutdown();
}

QSharedPointer<OmbrixAccount> MainClass::account() const
{
    QMutexLocker locker(&m_pointerMutex);
    return m_account;
}

void MainClass::setAccount(const QSharedPointer<OmbrixAccount>& account)
{
    replaceHeld(m_pointerMutex, m_account, account);
}

QSharedPointer<TcpConnection> MainClass::mainConnection() const
{
    QMutexLocker locker(&m_pointerMutex);
    return m_mainConnection;
}

void MainClass::setMainConnection(const QSharedPointer<TcpConnection>& connection)
{
    replaceHeld(m_pointerMutex, m_mainConnection, connection);
}

QSharedPointer<VDataStructure> MainClass::dataStructure() const
{
    QMutexLocker locker(&m_pointerMutex);
    return m_dataStructure;
}

void MainClass::setDataStructure(const QSharedPointer<VDataStructure>& tree)
{
    replaceHeld(m_pointerMutex, m_dataStructure, tree);
}

QString MainClass::advertisement(const QString& which) const
{
    QMutexLocker locker(&m_pointerMutex);
    if (which == QLatin1String("big"))
        return m_bigAd;
    return which == QLatin1String("small") ? m_smallAd : QString();
}

void MainClass::setAdvertisements(const QString& big, const QString& small)
{
    QMutexLocker locker(&m_pointerMutex);
    m_bigAd = big;
    m_smallAd = small;
}

bool MainClass::beginAccountSave()
{
    bool expected = false;
    return m_accountSaving.compare_exchange_strong(expected, true);
}

void MainClass::endAccountSave()
{
    m_accountSaving = false;
}

void MainClass::shutdown()
{
    if (m_shutDown.exchange(true))
        return;
    MondrelWaits::abandon();
    m_stopReconnect = true;
    // The senders give up their waits; the keep-alive ends before the links go.
    m_bufferedCommands.stop();
    m_bufferedServerCommands.stop();
    m_pingThread.stopChecking();
    m_pingThread.quit();
    m_pingThread.wait();
    setMainConnection(QSharedPointer<TcpConnection>());
    m_exchangeQueue.stopChecking();
    m_exchangeQueue.quit();
    m_exchangeQueue.wait();
    // Its links and listener live on the io_service: they go first.
    m_connectionsThread->setLoggedOut(true);
    m_connectionsThread->quit();
    m_connectionsThread->wait();
    m_ioWork.reset();
    m_ioService->stop();
    if (m_ioThread.joinable())
        m_ioThread.join();
    for (WorkingThread* thread : {&m_workingThreadA, &m_workingThreadB}) {
        thread->quit();
        thread->wait();
    }
}

void MainClass::slotServerConnectionCommandReceived(QString id, QString command)
{
    if (!command.startsWith(QLatin1String("Local::")) && !command.startsWith(QLatin1String("WebLocal::")))
        return;
    const QSharedPointer<TcpConnection> connection = mainConnection();
    if (connection.isNull())
        return;
    const MtkConfig record = connection->getCommand(id, 10000);
    if (record.size() > 0)
        m_commandTower.putInputCommand(record);
}


