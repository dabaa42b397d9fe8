#ifndef BUILDCONFIG_H
#define BUILDCONFIG_H

#include <QString>
#include <QUrl>

// Values chosen when the program is built (CMake cache variables), so a
// build can point at the real service or at the stand-in on loopback.
namespace BuildConfig {

// The client version as it is sent to the service and written into dumps.
constexpr char ClientVersionText[] = "1.0096";

// Host (and port, if any) of the service's web pages: the built-in one
// unless setWebHost() gave another. Any thread.
QString webHost();
// A run-time replacement for the built-in web host (tests, test hooks); an
// empty host restores the built-in one.
void setWebHost(const QString& host);
// The service's web page at path ("/pages/...") on webHost().
QUrl webPageUrl(const QString& path);
// Host of the main server, stored under "mainserverip" at start.
QString mainServerHost();
QString organisationDomain();

} // namespace BuildConfig

#endif
