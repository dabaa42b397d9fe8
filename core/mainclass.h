#ifndef MAINCLASS_H
#define MAINCLASS_H

#include "bufferedcommands.h"
#include "bufferedservercommands.h"
#include "cdatamodels.h"
#include "cqmlobjects.h"
#include "exchangemessagequeue.h"
#include "iocommandstower.h"
#include "ombrixaccount.h"
#include "vdatastructure.h"
#include "vpluginmanager.h"
#include "vsignalsdispatcher.h"
#include "vpingthread.h"
#include "workingthread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class ConnectionsThread;
class TcpConnection;

// The process-wide hub: it owns the command layer, the account, the main
// server connection and the event hub, and starts the threads they run on.
class MainClass : public QObject
{
    Q_OBJECT

public:
    // The hub, created on first use from any thread; null once process exit
    // has deleted it.
    static MainClass* instance();
    ~MainClass() override;

    int getVersion() const { return m_version; }
    QString getPlatform() const { return m_platform; }

    boost::asio::io_context& ioService() { return *m_ioService; }

    // Copies taken under a lock: other threads read these while the GUI
    // thread replaces them at login, reconnection and log-out.
    QSharedPointer<OmbrixAccount> account() const;
    void setAccount(const QSharedPointer<OmbrixAccount>& account);
    QSharedPointer<TcpConnection> mainConnection() const;
    void setMainConnection(const QSharedPointer<TcpConnection>& connection);
    QSharedPointer<VDataStructure> dataStructure() const;

    VPluginManager* pluginManager() { return &m_pluginManager; }
    VSignalsDispatcher* dispatcher() { return &m_dispatcher; }
    IOCommandsTower* commandTower() { return &m_commandTower; }
    ExchangeMessageQueue* exchangeQueue() { return &m_exchangeQueue; }
    WorkingThread* workingThreadA() { return &m_workingThreadA; }
    WorkingThread* workingThreadB() { return &m_workingThreadB; }
    VPingThread* pingThread() { return &m_pingThread; }
    BufferedCommands* bufferedCommands() { return &m_bufferedCommands; }
    BufferedServerCommands* bufferedServerCommands() { return &m_bufferedServerCommands; }
    QSharedPointer<ConnectionsThread> connectionsThread() const { return m_connectionsThread; }
    CDataModels* dataModels() { return &m_dataModels; }
    CQmlObjects* qmlObjects() { return &m_qmlObjects; }

    // Test and set in one step, so two savers cannot both pass.
    bool beginAccountSave();
    void endAccountSave();

    // Stops the io_service and every thread of the hub and waits for them;
    // safe to call more than once. Used by quit and the installer hand-over.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

signals:
    void signalReconnectHost();

public slots:
    void slotServerConnectionCommandReceived(QString id, QString command);
    void slotMainServerConnectionLost();
    void slotReconnectHost();

private:
    MainClass();
    void start();

    std::shared_ptr<boost::asio::io_context> m_ioService;
    std::shared_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_ioWork;
    int m_version;
    QString m_platform;
    QSharedPointer<OmbrixAccount> m_account;
    QSharedPointer<TcpConnection> m_mainConnection;
    QSharedPointer<VDataStructure> m_dataStructure;
    QFuture<void> m_postLoginJob;
    QFuture<void> m_reconnectJob;
    std::atomic<bool> m_stopReconnect{false};
    VPluginManager m_pluginManager;
    VSignalsDispatcher m_dispatcher;
    IOCommandsTower m_commandTower;
    std::atomic<bool> m_accountSaving{false};
    VPingThread m_pingThread;
    ExchangeMessageQueue m_exchangeQueue;
    WorkingThread m_workingThreadA;
    WorkingThread m_workingThreadB;
    // Started on working thread A; stopped before the io_service, whose links it holds.
    QSharedPointer<ConnectionsThread> m_connectionsThread;
    BufferedCommands m_bufferedCommands;
    BufferedServerCommands m_bufferedServerCommands;
    // The QML models and objects come after the command layer and the
    // senders, so they are destroyed before them.
    CDataModels m_dataModels;
    CQmlObjects m_qmlObjects;

    mutable QMutex m_pointerMutex;
    std::thread m_ioThread;
    std::atomic<bool> m_shutDown{false};
};

#endif
