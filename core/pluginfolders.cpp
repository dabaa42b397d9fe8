#include "pluginfolders.h"

#include "psettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const char RemovalKey[] = "pluginstoremove";
const char InstallerMark[] = "setup";

// Writes the whole source under target's name in one step: the installed
// plug-in is replaced only once the new bytes are complete on disk.
bool replaceWith(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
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
    QFile::setPermissions(target, in.permissions());
    return true;
}

} // namespace

QString PluginFolders::pluginFileName(const QString& name)
{
    return QLatin1String("lib") + name + QLatin1String(".so");
}

void PluginFolders::installWaiting(const QString& updateFolder, const QString& pluginsFolder)
{
    // Links are left alone: a link could point anywhere on the system.
    const QStringList waiting = QDir(updateFolder).entryList(
        QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& file : waiting) {
        if (file.contains(QLatin1String(InstallerMark)))
            continue;
        const QString source = updateFolder + QLatin1Char('/') + file;
        const QString target = pluginsFolder + QLatin1Char('/') + file;
        if (!replaceWith(source, target))
            qDebug() << "VPluginManager: could not install" << source << "into" << pluginsFolder;
        QFile::remove(source);
    }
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
        if (caseless.isEmpty() && file.compare(wanted, Qt::CaseInsensitive) == 0)
            caseless = folder.absoluteFilePath(file);
    }
    return caseless;
}

void PluginFolders::removeMarked(const QString& pluginsFolder)
{
    const QStringList names = PSettings::GetValue(QLatin1String(RemovalKey)).toString()
                                  .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const QString file = findPluginFile(pluginsFolder, name);
        if (!file.isEmpty() && !QFile::remove(file))
            qDebug() << "VPluginManager: could not remove" << file;
    }
    PSettings::SetValue(QLatin1String(RemovalKey), QString());
}

void PluginFolders::cleanUpdateFolder(const QString& updateFolder)
{
    const QDir folder(updateFolder);
    const QStringList files = folder.entryList(
        QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& file : files)
        QFile::remove(folder.absoluteFilePath(file));
}
