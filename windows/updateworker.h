#ifndef UPDATEWORKER_H
#define UPDATEWORKER_H

#include "installerhandover.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <atomic>

class MainClass;
class MainContainer;
class Ombrix;

// The main window's update and advertisement worker, run on a pool thread
// from login to log-out. In cycles 1,500,000 ms apart it refreshes the hub's
// advertisement addresses and the central pane's strip, asks the server for a
// newer client and, with the user's consent asked on the GUI thread,
// downloads it and hands over to its installer; and it fetches newer plug-ins
// without asking, for the plug-in manager to install at the next start.
//
// It reaches the window only through the window's queued signals and the two
// atomics the GUI thread writes. The window's log-out signal ends a download
// (nothing is written) and a pending question (taken as No), so a log-out or
// a quit never waits on the user or the network. A file reaches the update
// folder only after a complete 200 answer; a failed download is tried again
// in the next cycle.
class UpdateWorker
{
    Q_DECLARE_TR_FUNCTIONS(UpdateWorker)

public:
    // Read on the GUI thread before the worker starts: quitting unloads the
    // plug-ins while the worker may still be on its way out.
    struct PluginVersion
    {
        QString name;
        int version = 0;
    };

    UpdateWorker(Ombrix* window, const std::atomic<bool>& stop, const std::atomic<int>& answer,
                 MainContainer* pane, QList<PluginVersion> plugins);

    // Returns at the stop request or after handing over to the installer.
    void run();

    // Test injection point: the cycle length (1,500,000 ms as built).
    static void setCycleLength(int ms);

private:
    enum class Next { GoOn, Leave };

    void refreshAdvertisements();
    Next offerClientUpdate();
    Next fetchPluginUpdates();
    // Sleeps ms, or less when the stop request comes; false after it.
    bool rest(qint64 ms);
    bool ask(const QString& text);
    bool download(const QString& address, const QString& path);
    void handOver(const QString& path);
    bool stopped() const { return m_stop; }

    Ombrix* m_window;
    const std::atomic<bool>& m_stop;
    const std::atomic<int>& m_answer;
    MainContainer* m_pane;
    QList<PluginVersion> m_plugins;
    MainClass* m_hub;
    InstallerHandOver::Opener m_opener;
};

#endif
