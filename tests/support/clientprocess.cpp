/*
 * Runs the dovrecan program as a child process inside a temporary folder tree of its own and
 * drives it for end-to-end tests. The constructor lays out the data, config, tmp and runtime
 * folders and copies the test plug-in in. environment() points the XDG and TMPDIR variables at
 * those folders and adds the caller's extras. launch() kills any earlier process, resets the
 * control file and captured output, then starts the program. Standard output is gathered on demand
 * into m_output for the report searches, standard error is appended to a log file, and quit() ends
 * the program through a second, waking start.
 */
#include "clientprocess.h"

#include <QUrl>

#include "freeport.h"
#include "standincontrol.h"
#include "testpluginlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

// reportCount matches this prefix, the line and a newline together, so a report "ready" is not
// counted inside "ready2".
const char ReportPrefix[] = "dovrecan-test: ";

QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/dovrecan");
}

} // namespace

ClientProcess::ClientProcess()
{
    // These folders are what environment() hands the program as its XDG data, config, runtime and
    // TMPDIR homes.
    for (const char* sub : {"data", "config", "tmp", "runtime"})
        QDir(m_dir.path()).mkpath(QLatin1String(sub));
    // The runtime folder must be private, or Qt refuses it.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The plug-in folder sits under the program's data folder; a failed copy only warns, and
    // construction goes on.
    const QString plugins = dataFolder() + QStringLiteral("/plugins");
    QDir().mkpath(plugins);
    const QString plugin = QStringLiteral(DOVRECAN_TESTPLUGINS_DIR) + QStringLiteral("/libtestplugin.so");
    if (!QFile::copy(plugin, plugins + QStringLiteral("/libtestplugin.so")))
        qWarning() << "ClientProcess: cannot copy" << plugin;
}

ClientProcess::~ClientProcess()
{
    kill();
}

bool ClientProcess::installProfilePlugin()
{
    const QString target = dataFolder() + QStringLiteral("/plugins/libpelidor.so");
    // An existing file counts as installed and is not replaced, so repeated calls are harmless.
    return QFile::exists(target) || QFile::copy(QStringLiteral(DOVRECAN_PELIDOR_FILE), target);
}

QString ClientProcess::dataFolder() const
{
    return m_dir.filePath(QStringLiteral("data/dovrecan"));
}

QString ClientProcess::settingsFile() const
{
    const QString folder = m_dir.filePath(QStringLiteral("config/dovrecan"));
    // Created on each call, so settings can be written before the program has ever run.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/dovrecan.conf");
}

bool ClientProcess::setSetting(const QString& key, const QVariant& value)
{
    // Each call opens, writes and syncs the file, so the value is on disk before the next launch;
    // the status shows a failed write.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ClientProcess::pointAt(const StandinProcess& standin)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("mainserverip"), standin.address());
    settings.setValue(QStringLiteral("mainserverkey"), QString::fromLatin1(standin.serverKey()));
    settings.setValue(QStringLiteral("mainserverkeyaddress"), standin.address());
    settings.sync();
    m_extra.insert(QStringLiteral("DOVRECAN_TEST_HOOK_MAIN_SERVER"), standin.address());
    m_extra.insert(QStringLiteral("DOVRECAN_TEST_HOOK_WEB_HOST"), QUrl(standin.webBase()).authority());
    return settings.status() == QSettings::NoError;
}

void ClientProcess::setEnvironment(const QString& name, const QString& value)
{
    m_extra.insert(name, value);
}

QProcessEnvironment ClientProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform and software backend let the program draw its pages without a
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QLatin1String(TestPluginLog::environmentVariable()), m_dir.filePath(QStringLiteral("plugin.log")));
    env.insert(QLatin1String(TestPluginLog::controlVariable()), m_dir.filePath(QStringLiteral("plugin.control")));
    // Set on every start, including the waking start that quit() makes.
    env.insert(QStringLiteral("DOVRECAN_TEST_HOOK_QUIT_ON_WAKEUP"), QStringLiteral("1"));
    // Extras go in last, so they override any default above with the same name.
    for (auto it = m_extra.begin(); it != m_extra.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

bool ClientProcess::start(const QString& user, const QString& password)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("DOVRECAN_TEST_HOOK_LOGIN_USER"), user);
    env.insert(QStringLiteral("DOVRECAN_TEST_HOOK_LOGIN_PASSWORD"), password);
    return launch(env);
}

bool ClientProcess::start()
{
    return launch(environment());
}

bool ClientProcess::launch(const QProcessEnvironment& env)
{
    kill();
    m_output.clear();
    // A new process's plug-in reads the control file from its start.
    QFile::remove(m_dir.filePath(QStringLiteral("plugin.control")));
    // When features are set, the enable request is the first entry of the fresh control file; if
    // it cannot be written, no process is started.
    if (!m_features.isEmpty() && !control({{QStringLiteral("enable"), QJsonArray::fromStringList(m_features)}}))
        return false;
    m_process.reset(new QProcess);
    m_process->setProcessEnvironment(env);
    // Appended, so errorOutput() covers every start of this object.
    m_process->setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.log")), QIODevice::Append);
    m_process->start(program(), QStringList());
    // Only the process start is awaited, up to 10 s, not the login it was asked for.
    if (!m_process->waitForStarted(10000)) {
        qWarning() << "ClientProcess: cannot start" << program();
        return false;
    }
    return true;
}

void ClientProcess::readOutput()
{
    // Takes whatever arrived since the last read; does nothing once the process object is gone.
    if (m_process)
        m_output += QString::fromLocal8Bit(m_process->readAllStandardOutput());
}

int ClientProcess::reportCount(const QString& line)
{
    readOutput();
    return m_output.count(QLatin1String(ReportPrefix) + line + QLatin1Char('\n'));
}

bool ClientProcess::waitForReport(const QString& line, int timeoutMs)
{
    return waitUntil([&] { return reportCount(line) > 0; }, timeoutMs);
}

bool ClientProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 ClientProcess::pid() const
{
    return m_process ? m_process->processId() : -1;
}

void ClientProcess::freeze(bool frozen)
{
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process->processId()), frozen ? SIGSTOP : SIGCONT);
}

void ClientProcess::kill()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // A frozen process is let go first, then killed and waited for up to 10 s; its last output
        // is read before the QProcess is dropped, so output() still holds it.
        freeze(false);
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    readOutput();
    m_process.reset();
}

bool ClientProcess::quit(int timeoutMs)
{
    if (!isRunning())
        return false;
    // The waking start shares the same environment and folders; its standard output is discarded,
    // and it is killed if it outlasts timeoutMs.
    QProcess wake;
    wake.setProcessEnvironment(environment());
    wake.setStandardOutputFile(QProcess::nullDevice());
    wake.start(program(), QStringList());
    if (!wake.waitForFinished(timeoutMs)) {
        wake.kill();
        wake.waitForFinished();
    }
    // The running program then gets another timeoutMs to end, so the whole call can take about
    // twice timeoutMs.
    const bool ended = waitUntil([this] { return !isRunning(); }, timeoutMs);
    readOutput();
    // Clean only on a normal exit with code 0; kill() afterwards ends the process even when it did
    // not stop.
    const bool clean = ended && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    kill();
    return clean;
}

int ClientProcess::waitForExit(int timeoutMs)
{
    // -1 both when there is no process and when it still runs after timeoutMs.
    if (!m_process || !waitUntil([this] { return !isRunning(); }, timeoutMs))
        return -1;
    readOutput();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString ClientProcess::errorOutput() const
{
    QFile file(m_dir.filePath(QStringLiteral("stderr.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QList<QJsonObject> ClientProcess::log() const
{
    return TestPluginLog::read(m_dir.filePath(QStringLiteral("plugin.log")));
}

QList<QJsonObject> ClientProcess::log(const QString& call) const
{
    return TestPluginLog::calls(m_dir.filePath(QStringLiteral("plugin.log")), call);
}

bool ClientProcess::control(const QJsonObject& request)
{
    return TestPluginLog::appendControl(m_dir.filePath(QStringLiteral("plugin.control")), request);
}

quint16 ClientProcess::freeTcpPort()
{
    return quint16(freePort());
}

bool ClientProcess::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before any wait, so one already true returns at once even with a
    // timeout of 0; between checks, events are served for up to 20 ms and the thread sleeps 20 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}
