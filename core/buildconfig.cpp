/*
 * Serves host and domain values fixed when the program is built, and compilation stops if the
 * build leaves any undefined. Only the web host can be replaced at run time, through a
 * mutex-guarded override that falls back to the built-in value while it is empty.
 */
#include "buildconfig.h"

#include <QMutex>

#ifndef DOVRECAN_WEB_HOST
#error "DOVRECAN_WEB_HOST comes from the build configuration"
#endif
#ifndef DOVRECAN_MAIN_SERVER
#error "DOVRECAN_MAIN_SERVER comes from the build configuration"
#endif
#ifndef DOVRECAN_ORGANISATION_DOMAIN
#error "DOVRECAN_ORGANISATION_DOMAIN comes from the build configuration"
#endif

namespace {

QMutex webHostMutex;
QString webHostOverride;

} // namespace

namespace BuildConfig {

QString webHost()
{
    QMutexLocker locker(&webHostMutex);
    return webHostOverride.isEmpty() ? QStringLiteral(DOVRECAN_WEB_HOST) : webHostOverride;
}

void setWebHost(const QString& host)
{
    QMutexLocker locker(&webHostMutex);
    // Trimming makes a host of only spaces count as empty, so it restores the built-in host.
    webHostOverride = host.trimmed();
}

QUrl webPageUrl(const QString& path)
{
    return QUrl(QStringLiteral("http://") + webHost() + path);
}

QString mainServerHost()
{
    return QStringLiteral(DOVRECAN_MAIN_SERVER);
}

QString organisationDomain()
{
    return QStringLiteral(DOVRECAN_ORGANISATION_DOMAIN);
}

} // namespace BuildConfig
