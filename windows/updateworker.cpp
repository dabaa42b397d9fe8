#include "updateworker.h"

#include "maincontainer.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "ombrix.h"
#include "pluginfolders.h"
#include "psettings.h"
#include "updatedownload.h"
#include "waitmsec.h"

#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

namespace {

std::atomic<int> g_cycleMs{1500000};

} // namespace

void UpdateWorker::setCycleLength(int ms)
{
    g_cycleMs = ms;
}

void Ombrix::updateWorker(const QList<UpdateWorker::PluginVersion>& plugins)
{
    UpdateWorker(this, m_stopWorker, m_acceptDialogAnswer, m_mainContainer, plugins).run();
}

UpdateWorker::UpdateWorker(Ombrix* window, const std::atomic<bool>& stop, const std::atomic<int>& answer,
                           MainContainer* pane, QList<PluginVersion> plugins)
    : m_window(window)
    , m_stop(stop)
    , m_answer(answer)
    , m_pane(pane)
    , m_plugins(std::move(plugins))
    , m_hub(MainClass::instance())
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

void UpdateWorker::run()
{
    QElapsedTimer cycle;
    cycle.start();
    while (!stopped()) {
        refreshAdvertisements();
        if (offerClientUpdate() == Next::Leave || fetchPluginUpdates() == Next::Leave)
            return;
        while (cycle.elapsed() < g_cycleMs) {
            if (!rest(g_cycleMs - cycle.elapsed()))
                return;
        }
        cycle.restart();
    }
}

void UpdateWorker::refreshAdvertisements()
{
    const QMap<QString, QString> ads = MainServerCommands::getAds();
    const QString big = ads.value(QStringLiteral("big"));
    m_hub->setAdvertisements(big, ads.value(QStringLiteral("small")));
    if (big.isEmpty())
        m_pane->hideAd();
    else
        m_pane->showAd(big);
}

UpdateWorker::Next UpdateWorker::offerClientUpdate()
{
    const QString address = MainServerCommands::checkOmbrixUpdate(m_hub->getPlatform(), m_hub->getVersion());
    if (address.isEmpty())
        return Next::GoOn;
    const QString path = InstallerHandOver::installerPath(m_hub->getVersion());
    if (!QFile::exists(path)) {
        if (ask(tr("New Dovrecan version is available. Do you want to download it now?")))
            download(address, path);
        if (stopped())
            return Next::Leave;
    }
    if (!QFile::exists(path))
        return Next::GoOn;
    // Declined, the installer waits for the next cycle or the next start.
    if (!ask(tr("New version of Dovrecan is redy to install. Do you want to install it now?")))
        return stopped() ? Next::Leave : Next::GoOn;
    handOver(path);
    return Next::Leave;
}

UpdateWorker::Next UpdateWorker::fetchPluginUpdates()
{
    const QString updateFolder = PSettings::GetStoragePath(QStringLiteral("/update"));
    for (const PluginVersion& plugin : m_plugins) {
        const QString address =
            MainServerCommands::checkPluginUpdate(plugin.name, m_hub->getPlatform(), plugin.version);
        // Saved under the plug-in's own name: start-up installs it only as that plug-in.
        const QString target = updateFolder + QLatin1Char('/') + PluginFolders::pluginFileName(plugin.name);
        if (!address.isEmpty() && !PluginFolders::isUsableName(plugin.name))
            qDebug() << "UpdateWorker: no file to download for" << plugin.name << address;
        // A file already there is this cycle's or an earlier one's download.
        else if (!address.isEmpty() && !QFile::exists(target))
            download(address, target);
        if (stopped())
            return Next::Leave;
    }
    return Next::GoOn;
}

bool UpdateWorker::rest(qint64 ms)
{
    QEventLoop loop;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The log-out ends the rest at once, as it ends a question.
    QObject::connect(m_window, &Ombrix::signalLogginingOut, &loop, &QEventLoop::quit);
    if (!stopped()) {
        due.start(static_cast<int>(qMax<qint64>(ms, 0)));
        loop.exec();
    }
    return !stopped();
}

bool UpdateWorker::ask(const QString& text)
{
    QEventLoop loop;
    QObject::connect(m_window, &Ombrix::signalAcceptDialogClosed, &loop, &QEventLoop::quit);
    // The log-out ends the wait: a quit must not wait for an answer the
    // GUI thread, busy quitting, would never give.
    QObject::connect(m_window, &Ombrix::signalLogginingOut, &loop, &QEventLoop::quit);
    emit m_window->signalshowAcceptUpdateDialog(text);
    if (!stopped())
        loop.exec();
    return !stopped() && m_answer == QMessageBox::Yes;
}

bool UpdateWorker::download(const QString& address, const QString& path)
{
    emit m_window->signalAddProgressBar();
    UpdateDownload download;
    QObject::connect(&download, &UpdateDownload::progress, m_window, &Ombrix::slotUpdateProgress);
    QObject::connect(m_window, &Ombrix::signalLogginingOut, &download, &UpdateDownload::abort);
    const bool done = !stopped() && download.fetch(QUrl(address), path);
    emit m_window->signalRemoveProgressbar();
    return done;
}

void UpdateWorker::handOver(const QString& path)
{
    // The window logs out and stops the client core; only then may the
    // installer replace the program's files.
    QEventLoop loop;
    QObject::connect(m_window, &Ombrix::signalBrevantWithoutApplicationQuitEnded, &loop, &QEventLoop::quit);
    // Looked at after listening: a quit that sets the stop request after
    // this look ends its shutdown later, and that end reaches the loop. A
    // quit that came first leaves the installer for the next start.
    if (stopped())
        return;
    emit m_window->signalcloseBrevantWithoutApplicationQuit();
    loop.exec();

    // Opening and quitting belong to the GUI thread, in this order.
    const QUrl installer = QUrl::fromLocalFile(path);
    const InstallerHandOver::Opener opener = m_opener;
    QMetaObject::invokeMethod(m_window, [opener, installer] { opener(installer); }, Qt::QueuedConnection);
    waitMsec(100);
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
