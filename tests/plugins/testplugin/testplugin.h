#ifndef TESTPLUGIN_H
#define TESTPLUGIN_H

#include "ivplugin.h"

#include <QJsonObject>
#include <QObject>

#include <atomic>
#include <thread>

// A plug-in for tests: it answers every operation with harmless values and
// records what the host tells it in a log file (see testpluginlog.h).
class TestPlugin : public QObject, public IVPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IVPlugin_iid)
    Q_INTERFACES(IVPlugin)

public:
    TestPlugin();
    ~TestPlugin() override;

    QImage getPluginIcon() override;
    QString getPluginName() override;
    QString getPluginDisplayName() override;
    void initSettingsWidget() override;
    QWidget* getSettingsWidget() override;
    QMap<QDockWidget*, Qt::DockWidgetArea> getDockWindows() override;
    void receiveCommand(MtkConfig command) override;
    bool setHostInterface(IVHost* host) override;
    void initPlugin() override;
    void closePlugin() override;
    QList<VPluginUIPlug> getUserOperationsWidgets() override;
    QList<VPluginUIPlug> getOperationsWidgets() override;
    QString getOperationFrameName() override;
    void setUser(QString user) override;
    void commandReceived(QString id, QString command) override;
    void signalReceived(QString event, QMap<QString, QVariant> parameters) override;
    int getPluginVersion() override;
    QList<QAction*> getContactsContextMenu() override;
    QList<QAction*> getPluginMenu() override;
    QImage getWindowIcon(QWidget* widget) override;
    QList<QAction*> getQuickMenuActions() override;
    QList<QWidget*> getStatusBarWidget() override;
    QMap<QString, QObject*> getQmlExtensions() override;
    bool checkQmlResourcePrefix(QString prefix) override;
    QByteArray getQmlResource(QString prefix, QString name) override;
    int getDirtyDocumentsCount(QString page) override;
    void refreshSettingsOnRecconect() override;

private:
    // Where commands for the plug-in are acted on through the host: fetching
    // the announced record and sending on request.
    void handleCommand(const QString& id, const QString& command);
    void record(const QString& call, QJsonObject arguments = QJsonObject());
    // Follows the control file named by TestPluginLog::controlVariable() and
    // acts on each complete line appended to it.
    void followControlFile(const QString& path);
    void runControlLine(const QByteArray& line);

    // Set on the GUI thread, read on whichever thread hands in a command.
    std::atomic<IVHost*> m_host{nullptr};
    std::atomic<bool> m_stopControl{false};
    std::thread m_control;
};

#endif
