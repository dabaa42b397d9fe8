// The hub's side of the command layer's seams: what the host commands, the
// common operations, the buffered senders, the pool of peer links and the
// keep-alive are handed. The QML layer's are in mainclassqml.cpp.

#include "mainclass.h"

#include "bufferedpeerlinks.h"
#include "connectionsthread.h"
#include "tcpconnection.h"
#include "udptower.h"
#include "vcommonoperations.h"

ServerCommands::Environment MainClass::serverCommandsEnvironment()
{
    ServerCommands::Environment environment;
    environment.inputMailbox = &m_commandTower;
    environment.dispatcher = &m_dispatcher;
    environment.plugins = [this] { return m_pluginManager.pluginObjects(); };
    environment.account = [this] { return account(); };
    environment.newServerLink = [this]() -> QSharedPointer<TcpConnection> {
        const QSharedPointer<ConnectionsThread> pool = m_connectionsThread;
        const QSharedPointer<UdpTower> tower = pool ? pool->getUdpTower() : QSharedPointer<UdpTower>();
        if (!tower)
            return QSharedPointer<TcpConnection>();
        return QSharedPointer<TcpConnection>(new TcpConnection(*m_ioService, tower->getStrand()));
    };
    environment.acceptTunnel = [this](const QString& tunnelId, const QString& sender) {
        if (const QSharedPointer<ConnectionsThread> pool = m_connectionsThread)
            pool->acceptTunnelConnection(tunnelId, sender);
    };
    environment.acceptUdp = [this](const QString& sender, const QString& sessionId) {
        if (const QSharedPointer<ConnectionsThread> pool = m_connectionsThread)
            pool->acceptUdpConnection(sender, sessionId);
    };
    environment.saveAccount = [] { VCommonOperations::saveAccount(true); };
    environment.followsChanged = [this] { m_dataModels.youFollow()->load(); };
    return environment;
}

namespace {

// Looks the hub up on every call, and answers nothing once it is gone.
template <typename Result, typename Get>
std::function<Result()> fromHub(Get get)
{
    return [get]() -> Result {
        MainClass* hub = MainClass::instance();
        return hub ? get(*hub) : Result();
    };
}

} // namespace

// The operations are static and called from any thread, also while the
// process exits: they take the hub as each call finds it.
void MainClass::installCommonOperationsEnvironment()
{
    VCommonOperations::Environment environment;
    environment.account = fromHub<QSharedPointer<OmbrixAccount>>([](MainClass& hub) { return hub.account(); });
    environment.mainConnection =
        fromHub<QSharedPointer<TcpConnection>>([](MainClass& hub) { return hub.mainConnection(); });
    environment.dispatcher = fromHub<VSignalsDispatcher*>([](MainClass& hub) { return hub.dispatcher(); });
    environment.sendThroughExchange = [](const MtkConfig& record, const QString& receiver) {
        if (MainClass* hub = MainClass::instance())
            hub->exchangeQueue()->enqueue(record, receiver);
    };
    environment.tryBeginSave = fromHub<bool>([](MainClass& hub) { return hub.beginAccountSave(); });
    environment.endSave = [] {
        if (MainClass* hub = MainClass::instance())
            hub->endAccountSave();
    };
    VCommonOperations::setEnvironment(std::move(environment));
}

BufferedCommands::Environment MainClass::bufferedCommandsEnvironment()
{
    BufferedCommands::Environment environment;
    environment.account = [this] { return account(); };
    environment.dispatcher = &m_dispatcher;
    environment.inputMailbox = &m_commandTower;
    // Parts ask the pool for connections through the host interface.
    environment.links = std::make_shared<HostPeerLinks>(this);
    environment.webUrl = BufferedCommands::defaultWebUrl();
    return environment;
}

BufferedServerCommands::Environment MainClass::bufferedServerCommandsEnvironment()
{
    BufferedServerCommands::Environment environment;
    environment.account = [this] { return account(); };
    environment.mainConnection = [this] { return mainConnection(); };
    environment.dispatcher = &m_dispatcher;
    environment.webUrl = BufferedCommands::defaultWebUrl();
    return environment;
}

void MainClass::wireDelivery()
{
    m_pingThread.setSources([this] { return mainConnection(); },
                            [this] {
                                const QSharedPointer<OmbrixAccount> own = account();
                                return own ? own->getStatus() : 1;
                            });

    ConnectionsThread* pool = m_connectionsThread.data();
    pool->setCommandsTower(&m_commandTower);
    pool->setAccountSource([this] { return account(); });
    pool->setBufferedCommandHandler([this](const MtkConfig& record) { m_bufferedCommands.onBufferedCommand(record); });
    connect(pool, &ConnectionsThread::signalConnectionRoutineEndedAsync, &m_dispatcher,
            &VSignalsDispatcher::newConnectionCreatedAsync, Qt::DirectConnection);
    // A log-out asked for anywhere sends callers waiting for a link to look again.
    connect(&m_dispatcher, &VSignalsDispatcher::signalLogout, pool, &ConnectionsThread::signalConnectionRoutineEnded,
            Qt::DirectConnection);
}
