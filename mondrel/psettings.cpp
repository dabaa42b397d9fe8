#include "psettings.h"

#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

const char ProductFolder[] = "dovrecan";

QMutex& settingsMutex()
{
    static QMutex mutex;
    return mutex;
}

QString safeRelative(const QString& sub)
{
    QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            part = QStringLiteral("_");
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

QString PSettings::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1Char('/') + QLatin1String(ProductFolder);
}

QString PSettings::settingsFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + QLatin1String(ProductFolder) + QLatin1Char('/')
        + QLatin1String(ProductFolder) + QLatin1String(".conf");
}

QString PSettings::dumpsFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + QLatin1String(ProductFolder) + QLatin1String("/dumps");
    QDir().mkpath(path);
    return path;
}

QVariant PSettings::GetValue(const QString& key)
{
    QMutexLocker locker(&settingsMutex());
    QSettings settings(settingsFileName(), QSettings::IniFormat);
    return settings.value(key);
}

void PSettings::SetValue(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&settingsMutex());
    QSettings settings(settingsFileName(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qDebug() << "PSettings: could not write" << key << "to" << settingsFileName();
}

QString PSettings::GetStoragePath(const QString& sub)
{
    const QString relative = safeRelative(sub);
    const QString path = relative.isEmpty() ? dataFolder() : dataFolder() + QLatin1Char('/') + relative;
    if (!QDir().mkpath(path))
        qDebug() << "PSettings: could not create" << path;
    return path;
}

QString PSettings::GetDatabaseName(const QString& user)
{
    QString name = user.toLower();
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return GetStoragePath(QStringLiteral("/databases")) + QLatin1Char('/') + name + QLatin1String(".db");
}
