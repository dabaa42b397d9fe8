#ifndef PLUGINDOWNLOAD_H
#define PLUGINDOWNLOAD_H

#include <QString>
#include <QUrl>

// Fetches a plug-in library for the next start. The plug-in manager loads
// what it finds as code, so a file reaches its place only after a complete
// 200 answer: it is written under a temporary name outside the target's
// folder and renamed into place. The caller's thread runs an event loop
// while it waits; a server that stops sending is given up after the
// transfer time-out.
class PluginDownload
{
public:
    // True when target holds the whole body; otherwise nothing is left
    // behind and why (when given) says what went wrong.
    static bool fetch(const QUrl& address, const QString& target, QString* why = nullptr);

    // Test injection point: how long a transfer may go without data
    // (30000 ms as built).
    static void setTransferTimeout(int ms);
};

#endif
