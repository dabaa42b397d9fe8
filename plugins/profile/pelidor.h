#ifndef PELIDOR_H
#define PELIDOR_H

#include "ivplugin.h"

#include <QObject>

// The profile plug-in: a "Find Users" page, a "Followers" page and contact
// groups, all drawn in QML from the plug-in's own resources. Its state lives
// in VMainProfile; this object only answers the host.
class pelidor : public QObject, public IVPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IVPlugin_iid FILE "pelidor.json")
    Q_INTERFACES(IVPlugin)

public:
    // The parent is ignored: the object never has one.
    explicit pelidor(QObject* parent = nullptr);
    ~pelidor() override;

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
};

#endif
