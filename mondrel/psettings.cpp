/*
 * Keeps the application's settings in one INI file under the user's config location and hands out
 * folders under the user's data location, creating every folder it makes with owner-only
 * permissions. Each settings read and write takes one process-wide mutex and opens a fresh
 * QSettings on the file, so no QSettings object lives between calls. Before a write, the config
 * folder is made private and the file is created 0600 if absent, so QSettings' later replacement
 * of the file keeps those permissions. Storage paths pass through safeRelative and
 * makePrivatePath, and database paths are built on top of storage paths.
 */
#include "psettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Name of the folder used below both the config and the data location, and also the stem of the
// settings file name.
const char ProductFolder[] = "dovrecan";

// A function-local static, so the mutex exists on first use from any thread; it serialises every
// QSettings access made in this file.
QMutex& settingsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Splits on '/', drops empty parts and turns each "." or ".." component into "_", so "/a//../b"
// becomes "a/_/b"; a leading slash never makes the result absolute.
QString safeRelative(const QString& sub)
{
    QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            part = QStringLiteral("_");
    }
    return parts.join(QLatin1Char('/'));
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QLatin1String(ProductFolder);
}

// Any group or other bit; a folder or file with one of these set is treated as open to others and
// narrowed.
const QFile::Permissions OthersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

// Creates the folder for its owner alone, or closes one that an earlier
// client left open to others.
bool privateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // mkdir with 0700 gives the new folder its mode at creation, with no moment in which others
    // can enter it; the umask can only remove bits from it.
    if (::mkdir(name.constData(), 0700) == 0)
        return true;
    // Any error but EEXIST, or a non-folder already at the path, fails; an existing folder goes on
    // to the permission check.
    if (errno != EEXIST || !QFileInfo(path).isDir())
        return false;
    // Only when a group or other bit is set are the permissions cut back to the owner's three
    // bits; an owner-only folder is left as it is.
    if (QFileInfo(path).permissions() & OthersMay)
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

// The product folder (made private, its parents created as usual) and the
// folders below it down to relative, each private: settings, queues,
// accounts and databases are the user's alone.
bool makePrivatePath(const QString& productFolder, const QString& relative)
{
    // Parents of the product folder are created with default permissions; privacy starts at the
    // product folder itself.
    if (!QDir().mkpath(QFileInfo(productFolder).path()))
        return false;
    QString path = productFolder;
    if (!privateFolder(path))
        return false;
    // Each component is made private in turn, so an intermediate folder that already existed open
    // is narrowed too; the first failure ends the walk.
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (!privateFolder(path))
            return false;
    }
    return true;
}

// Writes after this go through QSettings' save file, which keeps the
// permissions of the file it replaces.
void makeSettingsFilePrivate(const QString& file)
{
    if (!makePrivatePath(configFolder(), QString())) {
        qDebug() << "PSettings: could not create" << configFolder();
        return;
    }
    const QByteArray name = QFile::encodeName(file);
    // O_CREAT with 0600 creates an absent file owner-only; an existing file is not truncated and
    // is narrowed below if needed.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // A settings file already readable by others is cut back to owner read and write.
    if (QFileInfo(file).permissions() & OthersMay)
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString PSettings::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1Char('/') + QLatin1String(ProductFolder);
}

QString PSettings::settingsFileName()
{
    return configFolder() + QLatin1Char('/') + QLatin1String(ProductFolder) + QLatin1String(".conf");
}

QString PSettings::dumpsFolder()
{
    const QString path = configFolder() + QLatin1String("/dumps");
    // A failure is only logged; the path is returned either way.
    if (!makePrivatePath(configFolder(), QStringLiteral("dumps")))
        qDebug() << "PSettings: could not create" << path;
    return path;
}

QVariant PSettings::GetValue(const QString& key)
{
    QMutexLocker locker(&settingsMutex());
    QSettings settings(settingsFileName(), QSettings::IniFormat);
    // A key absent from the file, or a missing file, gives an invalid QVariant.
    return settings.value(key);
}

void PSettings::SetValue(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&settingsMutex());
    makeSettingsFilePrivate(settingsFileName());
    QSettings settings(settingsFileName(), QSettings::IniFormat);
    settings.setValue(key, value);
    // sync writes at once, so the next call, which opens its own QSettings, reads the new value.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug() << "PSettings: could not write" << key << "to" << settingsFileName();
}

QString PSettings::GetStoragePath(const QString& sub)
{
    const QString relative = safeRelative(sub);
    // An empty or all-slash sub gives the data folder itself.
    const QString path = relative.isEmpty() ? dataFolder() : dataFolder() + QLatin1Char('/') + relative;
    if (!makePrivatePath(dataFolder(), relative))
        qDebug() << "PSettings: could not create" << path;
    return path;
}

QString PSettings::GetDatabaseName(const QString& user)
{
    // Lower-casing makes names that differ only in case share one file; slashes, backslashes and
    // control characters become "_", so "Ann/B" gives "ann_b.db".
    QString name = user.toLower();
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    // An empty name, "." and ".." get a leading "_", giving "_.db", "_..db" and "_...db"; every
    // other name is used unchanged.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    // safeRelative drops the leading slash, so the folder is dataFolder()/databases, and it has
    // been created before the path is returned.
    return GetStoragePath(QStringLiteral("/databases")) + QLatin1Char('/') + name + QLatin1String(".db");
}
