#ifndef BUILDCONFIG_H
#define BUILDCONFIG_H

#include <QString>

// Values chosen when the program is built (CMake cache variables), so a
// build can point at the real service or at the stand-in on loopback.
namespace BuildConfig {

// The client version as it is sent to the service and written into dumps.
constexpr char ClientVersionText[] = "1.0096";

// Host (and port, if any) of the service's web pages.
QString webHost();
// Host of the main server, stored under "mainserverip" at start.
QString mainServerHost();
QString organisationDomain();

} // namespace BuildConfig

#endif
