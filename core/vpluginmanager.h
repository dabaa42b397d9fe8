#ifndef VPLUGINMANAGER_H
#define VPLUGINMANAGER_H

#include "loadedplugin.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class IVHost;
class IVPlugin;

// Installs, removes and loads the plug-ins of the "plugins" storage folder at
// start-up and keeps the loaded ones, in load order, for the rest of the
// program. Every plug-in found has a state (loadedplugin.h), moved on one
// step at a time: found, then loaded or refused; initialised at each login
// and stopped at each log-out. The libraries of loaded plug-ins stay loaded
// until exit; a library that loads but is not one of ours is unloaded again.
class VPluginManager : public QObject
{
    Q_OBJECT

public:
    explicit VPluginManager(QObject* parent = nullptr);

    // The interface every loaded plug-in receives right after loading; not
    // owned.
    void setHost(IVHost* host);

    // findPlugins, then loadFoundPlugins.
    void loadPlugins();
    // Installs waiting plug-ins (refusing any other file), deletes the
    // plug-ins marked for removal, empties the download folder, then lists every file of the plug-ins folder as
    // found. A file already loaded is not listed again; a refused one is
    // found again, to be tried once more.
    void findPlugins();
    // Loads each found plug-in and hands it the host; one that does not load
    // or is not ours is refused, with the reason.
    void loadFoundPlugins();

    // Tells every usable plug-in of a login (initPlugin) or of the log-out
    // (closePlugin), in load order, and moves it to the state that follows.
    void initialisePlugins();
    void stopPlugins();

    // Takes a plug-in that comes from no file, such as a test's own object:
    // listed and given the host as a loaded one is; not owned. False for an
    // object without the plug-in interface or one already listed.
    bool addPlugin(QObject* object);

    // Forgets the list at quit; loaders and libraries stay.
    void clear();

    bool isPluginLoaded(const QString& name) const;
    QString findPluginFile(const QString& name) const;
    // Why the update waiting for that plug-in name was refused at the last
    // start; empty when none was.
    QString updateRefusal(const QString& name) const;

    // Copies taken under the lock, so readers on other threads never walk a
    // list that quit is clearing. plugins() and pluginObjects() hold the
    // usable ones only; foundPlugins() every one, refused ones included.
    QList<LoadedPlugin> plugins() const;
    QList<QObject*> pluginObjects() const;
    QList<LoadedPlugin> foundPlugins() const;

private:
    void loadFile(const QString& path);
    void refuse(const QString& path, const QString& reason);
    bool add(QObject* object, const QString& path);
    void tellUsable(PluginState next, void (IVPlugin::*call)());

    IVHost* m_host = nullptr;
    QList<LoadedPlugin> m_plugins;
    QMap<QString, QString> m_updateRefusals;
    mutable QMutex m_mutex;
};

#endif
