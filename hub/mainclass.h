#ifndef MAINCLASS_H
#define MAINCLASS_H

#include "bufferedcommands.h"
#include "bufferedservercommands.h"
#include "cdatamodels.h"
#include "cqmlobjects.h"
#include "cqmlresourcesprovider.h"
#include "cviewenvironment.h"
#include "exchangemessagequeue.h"
#include "iocommandstower.h"
#include "loginfailure.h"
#include "ivhost.h"
#include "ombrixaccount.h"
#include "servercommands.h"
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
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class CDeclarativeView;
class ConnectionsThread;
class TcpConnection;

// The process-wide hub: it owns the command layer, the account, the main
// server connection and the event hub, and starts the threads they run on.
class MainClass : public QObject, public IVHost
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
    // The central pane makes the viewed user's vCard node the tree that
    // plug-ins get; the node stays part of its own tree.
    void setDataStructure(const QSharedPointer<VDataStructure>& tree);
    // The advertisement addresses for the central pane, "big" and "small";
    // the update worker writes them on a pool thread.
    QString advertisement(const QString& which) const;
    void setAdvertisements(const QString& big, const QString& small);

    VPluginManager* pluginManager() { return &m_pluginManager; }
    VSignalsDispatcher* dispatcher() { return &m_dispatcher; }
    IOCommandsTower* commandTower() { return &m_commandTower; }
    ServerCommands* serverCommands() { return &m_serverCommands; }
    ExchangeMessageQueue* exchangeQueue() { return &m_exchangeQueue; }
    WorkingThread* workingThreadA() { return &m_workingThreadA; }
    WorkingThread* workingThreadB() { return &m_workingThreadB; }
    VPingThread* pingThread() { return &m_pingThread; }
    BufferedCommands* bufferedCommands() { return &m_bufferedCommands; }
    BufferedServerCommands* bufferedServerCommands() { return &m_bufferedServerCommands; }
    QSharedPointer<ConnectionsThread> connectionsThread() const { return m_connectionsThread; }
    CDataModels* dataModels() { return &m_dataModels; }
    CQmlObjects* qmlObjects() { return &m_qmlObjects; }
    CQmlResourcesProvider* resourcesProvider() { return &m_resourcesProvider; }
    // What a QML view built for this hub publishes and answers.
    CViewEnvironment viewEnvironment();

    // Test and set in one step, so two savers cannot both pass.
    bool beginAccountSave();
    void endAccountSave();

    // Stops the io_service and every thread of the hub and waits for them;
    // safe to call more than once. Used by quit and the installer hand-over.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    // IVHost: each operation forwards to the member that does the work.
    QSharedPointer<OmbrixAccount> getAccount() override;
    void sendCommand(MtkConfig record, QString receiver, bool kind, QString connectionId) override;
    void pushMainServerCommand(MtkConfig record) override;
    QString createConnection(QString user, bool kind) override;
    void createConnectionAsync(QString user, QString placeholder, bool kind) override;
    void closeConnection(QString connectionId) override;
    bool isConnectionActive(QString connectionId) override;
    bool hasActiveConnection(QString user, bool kind) override;
    IVSignalDispatcher* getSignalDispatcher() override;
    void setActivityHandler(QString name, QByteArray value) override;
    void setUserActivity(QString user, QString activity, bool on) override;
    void saveAccountAsync() override;
    MtkConfig takeInputCommand(QString id) override;
    QSharedPointer<TcpConnection> getMainServerConnection() override;
    QString getPluginStoragePath(QString plugin) override;
    QList<QVariant> getEmptyList() override;
    bool addExchangeCommand(MtkConfig record, QString receiver) override;
    void addBufferedCommand(QString receiver, MtkConfig record) override;
    void addMainServerBufferedCommand(MtkConfig record, bool flag) override;
    void addBufferedServerCommand(QString recipient, MtkConfig record) override;
    void displayActivityNotification(QString text) override;
    bool isKnownUser(QString user) override;
    bool addContactRequest(QString user, QString message, int type) override;
    QObject* getPageRootObject() override;
    void switchUserView(QString user, QMap<QString, QVariant> arguments, bool flag) override;
    QSharedPointer<VDataStructure> getDataStructure() override;
    void setUserUploadProgress(QString user, int percent) override;
    void setUserDownloadProgress(QString user, int percent) override;
    void setActivityButtonText() override;
    void syncPrivacySettings(QStringList users) override;
    bool getPrivacySetting(QString user, QString key) override;
    int getConnectionIdleTime(QString connectionId) override;
    void setDirtyDocumentsCount(QString plugin, int count) override;

    // The user's time logged in. loadUserData is true when an account was
    // opened (the client may still be off-line and reconnecting); when it is
    // false, lastLoginFailure() says why. Both on the GUI thread; the login
    // waits for the service on a pool thread, in a nested event loop.
    bool loadUserData(QString user, QString password);
    LoginFailure lastLoginFailure() const { return m_lastLoginFailure; }
    bool unloadUserData();
    void syncAfterLogin();
    void reconnectLoop();
    void startTcpServer();
    void stopTcpServer();
    bool isReconnecting() const { return m_reconnecting; }

    // Test injection points: the pause before the post-login job loads the
    // buffered senders (5000 ms) and the reconnect interval (5000 ms).
    static void setSessionTimings(int postLoginDelayMs, int reconnectIntervalMs);

    // The view host's page view hands its root object over after every load.
    void setPageRootObject(QObject* root);
    // The view host's info panel, null until the view host hands it over.
    void setInfoPanel(CDeclarativeView* panel);
    CDeclarativeView* infoPanel() const;

signals:
    void signalReconnectHost();

public slots:
    void slotServerConnectionCommandReceived(QString id, QString command);
    void slotMainServerConnectionLost();
    void slotReconnectHost();

private:
    MainClass();
    void start();
    // Adopting is taking (the hub's main link, on thread A) and listening
    // (its end and its records reach the hub's slots).
    void adoptMainConnection(const QSharedPointer<TcpConnection>& connection);
    void takeMainConnection(const QSharedPointer<TcpConnection>& connection);
    void listenToMainConnection(const QSharedPointer<TcpConnection>& connection);
    void releaseMainConnection(int settleMs);
    void setPostLoginJob(const QFuture<void>& job);
    // The QML layer's sources, each answering from this hub when asked.
    CQmlResourcesProvider::Environment resourcesEnvironment();
    CModelEnvironment modelEnvironment();
    CUsersOperations::Environment usersOperationsEnvironment();
    // The seams' wiring: what a class takes from the hub (mainclassseams.cpp).
    ServerCommands::Environment serverCommandsEnvironment();
    void installCommonOperationsEnvironment();
    BufferedCommands::Environment bufferedCommandsEnvironment();
    BufferedServerCommands::Environment bufferedServerCommandsEnvironment();
    // The pool of peer links and the keep-alive.
    void wireDelivery();

    std::shared_ptr<boost::asio::io_context> m_ioService;
    std::shared_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_ioWork;
    int m_version;
    QString m_platform;
    QSharedPointer<OmbrixAccount> m_account;
    QSharedPointer<TcpConnection> m_mainConnection;
    QSharedPointer<VDataStructure> m_dataStructure;
    QString m_bigAd;
    QString m_smallAd;
    QFuture<void> m_postLoginJob;
    QFuture<void> m_reconnectJob;
    std::atomic<bool> m_stopReconnect{false};
    // Set from the first report of a lost connection until the loop ends, so
    // a second report cannot start a second loop.
    std::atomic<bool> m_reconnecting{false};
    // Set while logging out, so the post-login job stops between its steps.
    std::atomic<bool> m_sessionEnding{false};
    LoginFailure m_lastLoginFailure = LoginFailure::None;
    mutable QMutex m_jobMutex;
    VPluginManager m_pluginManager;
    VSignalsDispatcher m_dispatcher;
    IOCommandsTower m_commandTower;
    ServerCommands m_serverCommands;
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
    CQmlResourcesProvider m_resourcesProvider;
    CDataModels m_dataModels;
    CQmlObjects m_qmlObjects;

    QPointer<QObject> m_pageRootObject;
    QPointer<CDeclarativeView> m_infoPanel;
    mutable QMutex m_pointerMutex;
    std::thread m_ioThread;
    std::atomic<bool> m_shutDown{false};
};

#endif
