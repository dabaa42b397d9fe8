#ifndef VPLUGINMANAGER_H
#define VPLUGINMANAGER_H

#include "loadedplugin.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class IVHost;

// Installs, removes and loads the plug-ins of the "plugins" storage folder at
// start-up and keeps the loaded ones, in load order, for the rest of the
// program. The libraries of loaded plug-ins stay loaded until exit; a library
// that loads but is not one of ours is unloaded again.
class VPluginManager : public QObject
{
    Q_OBJECT

public:
    explicit VPluginManager(QObject* parent = nullptr);

    // The interface every loaded plug-in receives right after loading; not
    // owned.
    void setHost(IVHost* host);

    // Installs waiting files, deletes the plug-ins marked for removal, empties
    // the download folder, then loads every plug-in of the plug-ins folder.
    // A plug-in already loaded is not loaded or told about the host again.
    void loadPlugins();

    // Takes a plug-in that comes from no file, such as a test's own object:
    // listed and given the host as a loaded one is; not owned. False for an
    // object without the plug-in interface or one already listed.
    bool addPlugin(QObject* object);

    // Forgets the list at quit; loaders and libraries stay.
    void clear();

    bool isPluginLoaded(const QString& name) const;
    QString findPluginFile(const QString& name) const;

    // Copies taken under the lock, so readers on other threads never walk a
    // list that quit is clearing.
    QList<LoadedPlugin> plugins() const;
    QList<QObject*> pluginObjects() const;

private:
    void loadFile(const QString& path);
    bool add(QObject* object, const QString& path);

    IVHost* m_host = nullptr;
    QList<LoadedPlugin> m_plugins;
    mutable QMutex m_mutex;
};

#endif
