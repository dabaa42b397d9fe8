/*
 * Installs, removes and loads the plug-ins of the storage "plugins" folder and keeps one
 * LoadedPlugin entry per file or added object in m_plugins, guarded by m_mutex. findPlugins only
 * lists paths as found; loadFoundPlugins then passes each through loadFile, which ends in add
 * (loaded) or refuse (refused). initialisePlugins and stopPlugins walk the usable entries through
 * tellUsable. Every plug-in callback runs with the mutex released, because a plug-in may call back
 * into the host, and from there into this manager, while it runs.
 */
#include "vpluginmanager.h"

#include "ivplugin.h"
#include "pluginfolders.h"
#include "psettings.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QPluginLoader>

#include <algorithm>
#include <memory>

namespace {

QString updateFolder()
{
    return PSettings::GetStoragePath(QStringLiteral("/update"));
}

QString pluginsFolder()
{
    return PSettings::GetStoragePath(QStringLiteral("/plugins"));
}

} // namespace

VPluginManager::VPluginManager(QObject* parent)
    : QObject(parent)
{
}

void VPluginManager::setHost(IVHost* host)
{
    m_host = host;
}

void VPluginManager::loadPlugins()
{
    findPlugins();
    loadFoundPlugins();
}

void VPluginManager::findPlugins()
{
    const QString update = updateFolder();
    const QString plugins = pluginsFolder();
    // The refusals come back keyed by plug-in name; they are stored below so that updateRefusal
    // can answer them later.
    const QMap<QString, QString> refused = PluginFolders::installWaiting(update, plugins);
    PluginFolders::removeMarked(plugins);
    PluginFolders::cleanUpdateFolder(update);

    const QDir folder(plugins);
    // Files come sorted by name without regard to case, so "B.dll" and "a.dll" are listed as a.dll
    // then B.dll, and that becomes the load order.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QMutexLocker locker(&m_mutex);
    m_updateRefusals = refused;
    // A refused file may have been replaced since: it is tried again.
    m_plugins.erase(std::remove_if(m_plugins.begin(), m_plugins.end(),
                                   [](const LoadedPlugin& entry) { return entry.state == PluginState::Refused; }),
                    m_plugins.end());
    for (const QString& file : files) {
        const QString path = folder.absoluteFilePath(file);
        // Any entry with this path is kept as it is, whether found, loaded, initialised or
        // stopped, so calling findPlugins again adds no duplicates.
        const bool known = std::any_of(m_plugins.cbegin(), m_plugins.cend(),
                                       [&path](const LoadedPlugin& entry) { return entry.path == path; });
        if (known)
            continue;
        LoadedPlugin entry;
        entry.path = path;
        m_plugins.append(entry);
    }
}

void VPluginManager::loadFoundPlugins()
{
    // Paths are copied under the lock and loaded after it is released: loadFile reaches add and
    // refuse, which lock m_mutex themselves.
    QStringList found;
    {
        QMutexLocker locker(&m_mutex);
        for (const LoadedPlugin& entry : qAsConst(m_plugins)) {
            if (entry.state == PluginState::Found)
                found.append(entry.path);
        }
    }
    for (const QString& path : qAsConst(found))
        loadFile(path);
}

void VPluginManager::loadFile(const QString& path)
{
    // On every early return the loader is deleted here; only a successful add hands it to the
    // manager as a child.
    std::unique_ptr<QPluginLoader> loader(new QPluginLoader(path));
    if (!loader->load()) {
        refuse(path, loader->errorString());
        return;
    }
    QObject* object = loader->instance();
    // A library that loads but whose instance lacks the IVPlugin interface is refused.
    if (!qobject_cast<IVPlugin*>(object)) {
        refuse(path, QStringLiteral("it does not implement %1").arg(QLatin1String(IVPlugin_iid)));
        // Nothing of ours holds its object: the library can go again.
        loader->unload();
        return;
    }
    // Deleting a loader does not unload its library, so the manager may own it.
    if (add(object, path))
        loader.release()->setParent(this);
    else
        refuse(path, QStringLiteral("its library is loaded from another file already"));
}

void VPluginManager::refuse(const QString& path, const QString& reason)
{
    qDebug() << "VPluginManager: skipped" << path << "-" << reason;
    QMutexLocker locker(&m_mutex);
    for (LoadedPlugin& entry : m_plugins) {
        // Only a still-found entry is marked, so an entry already loaded from the same path keeps
        // its state.
        if (entry.path == path && entry.state == PluginState::Found) {
            entry.state = PluginState::Refused;
            entry.refusal = reason;
            return;
        }
    }
}

bool VPluginManager::addPlugin(QObject* object)
{
    // An empty path never matches a found entry in add, so an object added here is always
    // appended.
    return add(object, QString());
}

bool VPluginManager::add(QObject* object, const QString& path)
{
    IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
    if (!plugin)
        return false;
    {
        QMutexLocker locker(&m_mutex);
        // The same object may not be listed twice; in that case add returns false and the host is
        // not set again.
        for (const LoadedPlugin& loaded : qAsConst(m_plugins)) {
            if (loaded.object == object)
                return false;
        }
    }
    LoadedPlugin loaded;
    // Name and icon are read from the plug-in before the lock is taken.
    loaded.icon = plugin->getPluginIcon();
    loaded.name = plugin->getPluginName();
    loaded.path = path;
    loaded.object = object;
    loaded.state = PluginState::Loaded;
    {
        QMutexLocker locker(&m_mutex);
        // Replacing the found entry in place keeps the file's position in the load order.
        auto found = std::find_if(m_plugins.begin(), m_plugins.end(), [&path](const LoadedPlugin& entry) {
            return !path.isEmpty() && entry.path == path && entry.state == PluginState::Found;
        });
        if (found != m_plugins.end())
            *found = loaded;
        else
            m_plugins.append(loaded);
    }
    // Outside the lock: the plug-in may call back into the host right away.
    plugin->setHostInterface(m_host);
    return true;
}

void VPluginManager::initialisePlugins()
{
    tellUsable(PluginState::Initialised, &IVPlugin::initPlugin);
}

void VPluginManager::stopPlugins()
{
    tellUsable(PluginState::Stopped, &IVPlugin::closePlugin);
}

void VPluginManager::tellUsable(PluginState next, void (IVPlugin::*call)())
{
    // The calls run outside the lock: a plug-in may call back into the host.
    for (QObject* object : pluginObjects()) {
        // The callback runs first; afterwards the state moves only if the entry is still usable,
        // so an entry dropped by clear in the meantime stays dropped.
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            (plugin->*call)();
        QMutexLocker locker(&m_mutex);
        for (LoadedPlugin& entry : m_plugins) {
            if (entry.object == object && entry.isUsable())
                entry.state = next;
        }
    }
}

void VPluginManager::clear()
{
    QMutexLocker locker(&m_mutex);
    // Loaders stay children of this object, so their libraries stay loaded.
    m_plugins.clear();
}

bool VPluginManager::isPluginLoaded(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    for (const LoadedPlugin& loaded : m_plugins) {
        if (loaded.isUsable() && loaded.name == name)
            return true;
    }
    return false;
}

QString VPluginManager::findPluginFile(const QString& name) const
{
    return PluginFolders::findPluginFile(pluginsFolder(), name);
}

QString VPluginManager::updateRefusal(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    // QMap::value gives an empty string for a name with no refusal.
    return m_updateRefusals.value(name);
}

QList<LoadedPlugin> VPluginManager::plugins() const
{
    QMutexLocker locker(&m_mutex);
    QList<LoadedPlugin> usable;
    for (const LoadedPlugin& loaded : m_plugins) {
        if (loaded.isUsable())
            usable.append(loaded);
    }
    return usable;
}

QList<QObject*> VPluginManager::pluginObjects() const
{
    QMutexLocker locker(&m_mutex);
    QList<QObject*> objects;
    for (const LoadedPlugin& loaded : m_plugins) {
        if (loaded.isUsable())
            objects.append(loaded.object);
    }
    return objects;
}

QList<LoadedPlugin> VPluginManager::foundPlugins() const
{
    QMutexLocker locker(&m_mutex);
    // The whole list, including found and refused entries.
    return m_plugins;
}
