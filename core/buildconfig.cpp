#include "buildconfig.h"

#ifndef DOVRECAN_WEB_HOST
#error "DOVRECAN_WEB_HOST comes from the build configuration"
#endif
#ifndef DOVRECAN_MAIN_SERVER
#error "DOVRECAN_MAIN_SERVER comes from the build configuration"
#endif
#ifndef DOVRECAN_ORGANISATION_DOMAIN
#error "DOVRECAN_ORGANISATION_DOMAIN comes from the build configuration"
#endif

namespace BuildConfig {

QString webHost()
{
    return QStringLiteral(DOVRECAN_WEB_HOST);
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
