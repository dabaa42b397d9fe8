/*
 * Gives every IVPlugin call a body that does nothing and returns an empty value, null, false or
 * zero, apart from a fixed name, a version of 1 and a host hook that reports success. A test
 * plug-in inherits it to satisfy the whole interface and overrides only the calls it records or
 * answers.
 */
#ifndef NULLPLUGIN_H
#define NULLPLUGIN_H

#include "ivplugin.h"

// Every plug-in operation doing nothing, for in-process test plug-ins that
// override only what they watch. Derive as `public QObject, public NullPlugin`
// with Q_INTERFACES(IVPlugin).
class NullPlugin : public IVPlugin
{
public:
    QImage getPluginIcon() override { return QImage(); }
    // Every plug-in built on this class reports the same name unless it overrides this; the
    // display name stays empty.
    QString getPluginName() override { return QStringLiteral("null"); }
    QString getPluginDisplayName() override { return QString(); }
    void initSettingsWidget() override {}
    QWidget* getSettingsWidget() override { return nullptr; }
    QMap<QDockWidget*, Qt::DockWidgetArea> getDockWindows() override { return {}; }
    void receiveCommand(MtkConfig) override {}
    // Accepts any host, null included, so attaching a host never fails at this step.
    bool setHostInterface(IVHost*) override { return true; }
    void initPlugin() override {}
    void closePlugin() override {}
    QList<VPluginUIPlug> getUserOperationsWidgets() override { return {}; }
    QList<VPluginUIPlug> getOperationsWidgets() override { return {}; }
    QString getOperationFrameName() override { return QString(); }
    void setUser(QString) override {}
    void commandReceived(QString, QString) override {}
    void signalReceived(QString, QMap<QString, QVariant>) override {}
    // A fixed version of 1 for every test plug-in that keeps this body.
    int getPluginVersion() override { return 1; }
    QList<QAction*> getContactsContextMenu() override { return {}; }
    QList<QAction*> getPluginMenu() override { return {}; }
    QImage getWindowIcon(QWidget*) override { return QImage(); }
    QList<QAction*> getQuickMenuActions() override { return {}; }
    QList<QWidget*> getStatusBarWidget() override { return {}; }
    QMap<QString, QObject*> getQmlExtensions() override { return {}; }
    bool checkQmlResourcePrefix(QString) override { return false; }
    QByteArray getQmlResource(QString, QString) override { return QByteArray(); }
    int getDirtyDocumentsCount(QString) override { return 0; }
    void refreshSettingsOnRecconect() override {}
};

#endif
