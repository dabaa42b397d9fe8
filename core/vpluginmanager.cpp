#include "vpluginmanager.h"

#include "ivplugin.h"
#include "pluginfolders.h"
#include "psettings.h"

#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QPluginLoader>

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
    const QString update = updateFolder();
    const QString plugins = pluginsFolder();
    PluginFolders::installWaiting(update, plugins);
    PluginFolders::removeMarked(plugins);
    PluginFolders::cleanUpdateFolder(update);

    const QDir folder(plugins);
    const QStringList files = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files)
        loadFile(folder.absoluteFilePath(file));
}

void VPluginManager::loadFile(const QString& path)
{
    std::unique_ptr<QPluginLoader> loader(new QPluginLoader(path));
    if (!loader->load()) {
        qDebug() << "VPluginManager: skipped" << path << "-" << loader->errorString();
        return;
    }
    QObject* object = loader->instance();
    if (!qobject_cast<IVPlugin*>(object)) {
        qDebug() << "VPluginManager: skipped" << path << "- it does not implement" << IVPlugin_iid;
        // Nothing of ours holds its object: the library can go again.
        loader->unload();
        return;
    }
    // Deleting a loader does not unload its library, so the manager may own it.
    if (add(object, path))
        loader.release()->setParent(this);
}

bool VPluginManager::addPlugin(QObject* object)
{
    return add(object, QString());
}

bool VPluginManager::add(QObject* object, const QString& path)
{
    IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
    if (!plugin)
        return false;
    {
        QMutexLocker locker(&m_mutex);
        for (const LoadedPlugin& loaded : qAsConst(m_plugins)) {
            if (loaded.object == object)
                return false;
        }
    }
    LoadedPlugin entry;
    entry.icon = plugin->getPluginIcon();
    entry.name = plugin->getPluginName();
    entry.path = path;
    entry.object = object;
    {
        QMutexLocker locker(&m_mutex);
        m_plugins.append(entry);
    }
    // Outside the lock: the plug-in may call back into the host right away.
    plugin->setHostInterface(m_host);
    return true;
}

void VPluginManager::clear()
{
    QMutexLocker locker(&m_mutex);
    m_plugins.clear();
}

bool VPluginManager::isPluginLoaded(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    for (const LoadedPlugin& loaded : m_plugins) {
        if (loaded.name == name)
            return true;
    }
    return false;
}

QString VPluginManager::findPluginFile(const QString& name) const
{
    return PluginFolders::findPluginFile(pluginsFolder(), name);
}

QList<LoadedPlugin> VPluginManager::plugins() const
{
    QMutexLocker locker(&m_mutex);
    return m_plugins;
}

QList<QObject*> VPluginManager::pluginObjects() const
{
    QMutexLocker locker(&m_mutex);
    QList<QObject*> objects;
    objects.reserve(m_plugins.size());
    for (const LoadedPlugin& loaded : m_plugins)
        objects.append(loaded.object);
    return objects;
}
