#ifndef TESTPLUGIN_H
#define TESTPLUGIN_H

#include "ivplugin.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <thread>

class QAction;
class QDockWidget;

// The object the plug-in publishes to QML pages when asked to.
class TestPluginQmlObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString greeting READ greeting CONSTANT)

public:
    explicit TestPluginQmlObject(std::function<void(const QString&)> onNote, QObject* parent = nullptr);

    QString greeting() const;
    Q_INVOKABLE void note(const QString& text);

private:
    std::function<void(const QString&)> m_onNote;
};

// A plug-in for tests: it records what the host tells it in a log file and,
// with every feature off, answers every operation with harmless values; its
// control file switches on pages, a menu, a dock and the other pieces of
// interface a plug-in may offer (see testpluginlog.h).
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
    // Follows the control file named by TestPluginLog::controlVariable() when
    // the host was last set, and acts on each complete line appended to it.
    void followControlFile();
    void runControlLine(const QByteArray& line);
    // Reads the "enable" lines of the control file into the feature set.
    void readFeatures(const QString& controlPath);
    bool isOn(const QString& feature) const;
    QString schemeFile() const;
    void setSchemeFile(const QString& path);
    // Widgets and actions only on the GUI thread of a widget application.
    bool canMakeWidgets() const;
    QAction* makeAction(QPointer<QAction>& kept, const QString& text, const QString& call);
    VPluginUIPlug pageRecord(const QString& name, const QString& title, bool qml) const;
    QWidget* pageWidget(QPointer<QWidget>& kept, const QString& name, const QString& text);

    // Set on the GUI thread, read on whichever thread hands in a command.
    std::atomic<IVHost*> m_host{nullptr};
    std::atomic<bool> m_stopControl{false};
    std::thread m_control;

    // Features, scheme file and control path are read on the image, host
    // and control threads too.
    mutable QMutex m_stateMutex;
    QSet<QString> m_features;
    QString m_schemeFile;
    QString m_controlPath;

    TestPluginQmlObject* m_qmlObject;
    // Handed out once and kept by whoever takes them; made again only after
    // the taker deleted them.
    QPointer<QAction> m_menuAction;
    QPointer<QAction> m_contactAction;
    QPointer<QDockWidget> m_dock;
    QPointer<QWidget> m_statusWidget;
    QPointer<QWidget> m_settingsWidget;
    QPointer<QWidget> m_widgetPage;
    QPointer<QWidget> m_userWidgetPage;
};

#endif
