/*
 * Runs the start-up file steps over two folders, with no state kept between calls. installWaiting
 * lists the update folder and skips installer files. It turns each file name into a plug-in name
 * and checks that name and the file. Accepted files are copied over the installed file that
 * findPluginFile locates. removeMarked deletes the files findPluginFile finds for the names in the
 * settings, and cleanUpdateFolder deletes what the update folder still lists.
 */
#include "pluginfolders.h"

#include "ivplugin.h"
#include "psettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSaveFile>
#include <QStringList>

namespace {

const char RemovalKey[] = "pluginstoremove";
const char InstallerMark[] = "setup";
const char FilePrefix[] = "lib";
const char FileSuffix[] = ".so";

// The plug-in name a file of the plug-ins' form stands for; empty for any other name.
QString nameOfFile(const QString& file)
{
    const QLatin1String prefix(FilePrefix);
    const QLatin1String suffix(FileSuffix);
    // For example, libchat.so gives chat. lib.so, with nothing between prefix and suffix, gives an
    // empty name, and so does chat.so.
    if (file.size() <= prefix.size() + suffix.size() || !file.startsWith(prefix) || !file.endsWith(suffix))
        return QString();
    return file.mid(prefix.size(), file.size() - prefix.size() - suffix.size());
}

// Writes the whole source under target's name in one step: the installed
// plug-in is replaced only once the new bytes are complete on disk.
bool replaceWith(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and renames it onto target only at commit, so a failed
    // copy leaves the old plug-in in place.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // Set after the commit, so the installed file keeps the download's permissions.
    QFile::setPermissions(target, in.permissions());
    return true;
}

} // namespace

QString PluginFolders::pluginFileName(const QString& name)
{
    return QLatin1String(FilePrefix) + name + QLatin1String(FileSuffix);
}

bool PluginFolders::isUsableName(const QString& name)
{
    // Rejects the names a directory reads as itself or its parent, path separators of either
    // system, NUL and the colon.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0))
        && !name.contains(QLatin1Char(':'));
}

QString PluginFolders::checkPlugin(const QString& file, const QString& name)
{
    QPluginLoader loader(file);
    // Read from the file without running any of it.
    const QJsonObject metaData = loader.metaData();
    // Empty metadata means no plug-in data could be read, and loading is never tried.
    if (metaData.isEmpty())
        return QStringLiteral("it is not a plug-in (%1)").arg(loader.errorString());
    if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(IVPlugin_iid))
        return QStringLiteral("it does not implement %1").arg(QLatin1String(IVPlugin_iid));
    // A plug-in that declares its name is refused by it without being loaded.
    const QString declared =
        metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("name")).toString();
    if (!declared.isEmpty() && declared != name)
        return QStringLiteral("it is the plug-in \"%1\", not \"%2\"").arg(declared, name);
    // Reached only for a file whose metadata names our interface and declares no other name.
    if (!loader.load())
        return loader.errorString();
    IVPlugin* plugin = qobject_cast<IVPlugin*>(loader.instance());
    const QString found = plugin ? plugin->getPluginName() : QString();
    // The name is read before unloading, and plugin is not used after unload, which destroys the
    // instance.
    loader.unload();
    if (!plugin)
        return QStringLiteral("it does not implement %1").arg(QLatin1String(IVPlugin_iid));
    if (found != name)
        return QStringLiteral("it is the plug-in \"%1\", not \"%2\"").arg(found, name);
    return QString();
}

QMap<QString, QString> PluginFolders::installWaiting(const QString& updateFolder, const QString& pluginsFolder)
{
    QMap<QString, QString> refused;
    // Links are left alone: a link could point anywhere on the system.
    const QStringList waiting = QDir(updateFolder).entryList(
        QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& file : waiting) {
        // Any file whose name contains setup, the installer among them, is neither checked nor
        // removed.
        if (file.contains(QLatin1String(InstallerMark)))
            continue;
        const QString source = updateFolder + QLatin1Char('/') + file;
        const QString name = nameOfFile(file);
        const QString why = isUsableName(name) ? checkPlugin(source, name)
                                               : QStringLiteral("its file name names no plug-in");
        if (!why.isEmpty()) {
            qDebug() << "VPluginManager: update" << source << "refused -" << why;
            // A file whose name gives no plug-in name is reported under its file name.
            refused.insert(name.isEmpty() ? file : name, why);
        } else {
            // An installed file found without regard to letter case is overwritten under its own
            // spelling, so no second copy of the plug-in appears.
            QString target = findPluginFile(pluginsFolder, name);
            if (target.isEmpty())
                target = pluginsFolder + QLatin1Char('/') + pluginFileName(name);
            if (!replaceWith(source, target))
                qDebug() << "VPluginManager: could not install" << source << "into" << pluginsFolder;
        }
        QFile::remove(source);
    }
    return refused;
}

QString PluginFolders::findPluginFile(const QString& pluginsFolder, const QString& name)
{
    if (name.isEmpty())
        return QString();
    const QString wanted = pluginFileName(name);
    const QDir folder(pluginsFolder);
    const QStringList files = folder.entryList(
        QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    QString caseless;
    for (const QString& file : files) {
        if (file.contains(QLatin1String(InstallerMark)))
            continue;
        // Exact spelling wins, so of "libChat.so" and "libchat.so" the one
        // named is the one removed.
        if (file == wanted)
            return folder.absoluteFilePath(file);
        // The first match that ignores letter case is kept, but returned only if no file is
        // spelled exactly. With wanted libChat.so and files libchat.so then libChat.so, the loop
        // returns libChat.so.
        if (caseless.isEmpty() && file.compare(wanted, Qt::CaseInsensitive) == 0)
            caseless = folder.absoluteFilePath(file);
    }
    return caseless;
}

void PluginFolders::removeMarked(const QString& pluginsFolder)
{
    // The setting holds names separated by '|'; "a||b" gives a and b.
    const QStringList names = PSettings::GetValue(QLatin1String(RemovalKey)).toString()
                                  .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const QString file = findPluginFile(pluginsFolder, name);
        if (!file.isEmpty() && !QFile::remove(file))
            qDebug() << "VPluginManager: could not remove" << file;
    }
    // Cleared even when a removal failed, so such a file is not tried again.
    PSettings::SetValue(QLatin1String(RemovalKey), QString());
}

void PluginFolders::cleanUpdateFolder(const QString& updateFolder)
{
    const QDir folder(updateFolder);
    // Symbolic links are left out of the listing, so they stay.
    const QStringList files = folder.entryList(
        QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& file : files)
        QFile::remove(folder.absoluteFilePath(file));
}
