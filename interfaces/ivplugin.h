/*
 * Declares the abstract interface that a loadable plug-in implements. Through it the host asks the
 * plug-in for its icon, names, version, settings widget, dock windows, menus, status-bar widgets,
 * and QML extensions or resources. The host also pushes into the plug-in the host interface, the
 * current user, commands and events.
 */
#ifndef IVPLUGIN_H
#define IVPLUGIN_H

#include "mtkconfig.h"
#include "vpluginuiplug.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QtPlugin>

// Forward declarations are enough because the interface passes these types only by pointer.
class IVHost;
class QAction;
class QDockWidget;
class QObject;
class QWidget;

// The interface every plug-in exports. The order of the operations is the
// binary interface between the program and its plug-ins: never reorder.
class IVPlugin
{
public:
    // Virtual, so deleting a plug-in through this interface runs the plug-in's own destructor.
    virtual ~IVPlugin() {}

    virtual QImage getPluginIcon() = 0;
    virtual QString getPluginName() = 0;
    virtual QString getPluginDisplayName() = 0;
    virtual void initSettingsWidget() = 0;
    virtual QWidget* getSettingsWidget() = 0;
    virtual QMap<QDockWidget*, Qt::DockWidgetArea> getDockWindows() = 0;
    virtual void receiveCommand(MtkConfig command) = 0;
    virtual bool setHostInterface(IVHost* host) = 0;
    virtual void initPlugin() = 0;
    virtual void closePlugin() = 0;
    virtual QList<VPluginUIPlug> getUserOperationsWidgets() = 0;
    virtual QList<VPluginUIPlug> getOperationsWidgets() = 0;
    virtual QString getOperationFrameName() = 0;
    virtual void setUser(QString user) = 0;
    virtual void commandReceived(QString id, QString command) = 0;
    virtual void signalReceived(QString event, QMap<QString, QVariant> parameters) = 0;
    virtual int getPluginVersion() = 0;
    virtual QList<QAction*> getContactsContextMenu() = 0;
    virtual QList<QAction*> getPluginMenu() = 0;
    virtual QImage getWindowIcon(QWidget* widget) = 0;
    virtual QList<QAction*> getQuickMenuActions() = 0;
    virtual QList<QWidget*> getStatusBarWidget() = 0;
    virtual QMap<QString, QObject*> getQmlExtensions() = 0;
    virtual bool checkQmlResourcePrefix(QString prefix) = 0;
    virtual QByteArray getQmlResource(QString prefix, QString name) = 0;
    virtual int getDirtyDocumentsCount(QString page) = 0;
    virtual void refreshSettingsOnRecconect() = 0;
};

#define IVPlugin_iid "com.ombrix.Ombrix.IVPlugin/1.0"
// Registers the identifier with Qt, so that qobject_cast on a plug-in's root object can recognise
// this interface.
Q_DECLARE_INTERFACE(IVPlugin, IVPlugin_iid)

#endif
