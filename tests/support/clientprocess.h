#ifndef CLIENTPROCESS_H
#define CLIENTPROCESS_H

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

class StandinProcess;

// One dovrecan process for end-to-end tests: build/bin/dovrecan (beside the
// test executable) on the offscreen platform, with data, settings, TMPDIR
// and runtime folders of its own, the test plug-in installed and its log and
// control file in the same place, and the login test hook set. The folders
// outlive restarts of the process, as a user's data outlives the program.
class ClientProcess
{
public:
    ClientProcess();
    ~ClientProcess();

    // Writes the settings file so the process talks to that stand-in and
    // trusts its key, and points the web pages at it too; call before start.
    bool pointAt(const StandinProcess& standin);
    // Extra environment for the next starts (e.g. a test hook).
    void setEnvironment(const QString& name, const QString& value);
    // The test plug-in's features for the next starts (TestPluginLog::Feature).
    void setPluginFeatures(const QStringList& features) { m_features = features; }
    // Puts the built profile plug-in beside the test plug-in, so the next
    // starts load it too; true when it is there.
    bool installProfilePlugin();

    // Starts the program logging in as user; does not wait for the outcome.
    bool start(const QString& user, const QString& password);
    // Starts the program as a user does: without the login hook, so it logs
    // in by itself only with remembered credentials, and reports nothing.
    bool start();
    // Writes one value to the program's settings file, as an earlier run
    // would have left it; call before start.
    bool setSetting(const QString& key, const QVariant& value);
    // Waits for "dovrecan-test: <line>" on standard output since the last start.
    bool waitForReport(const QString& line, int timeoutMs = 30000);
    int reportCount(const QString& line);

    // Ends the process at once, as a crash or power cut would.
    void kill();
    // Quits the program the way a user does (it logs out first), through a
    // second start that wakes it; true when it ended with code 0.
    bool quit(int timeoutMs = 30000);
    // Waits for the process to end by itself; its exit code, or -1 when it
    // crashed or still runs after timeoutMs.
    int waitForExit(int timeoutMs = 30000);
    bool isRunning() const;
    qint64 pid() const;
    // Freezes the process (SIGSTOP) or lets it go on (SIGCONT), so a test can
    // hold one end of a transfer at a chosen point.
    void freeze(bool frozen);

    // The test plug-in's log: every entry, or those of one call.
    QList<QJsonObject> log() const;
    QList<QJsonObject> log(const QString& call) const;
    // Appends one request to the plug-in's control file (see testpluginlog.h).
    bool control(const QJsonObject& request);

    QString dataFolder() const;
    QString output() const { return m_output; }
    // What the program wrote on standard error, over every start.
    QString errorOutput() const;

    // A TCP port nobody uses right now, for a fixture user's "tcpport".
    static quint16 freeTcpPort();
    // Polls condition while serving events, up to timeoutMs.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

private:
    QProcessEnvironment environment() const;
    bool launch(const QProcessEnvironment& env);
    QString settingsFile() const;
    void readOutput();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QMap<QString, QString> m_extra;
    QStringList m_features;
    QString m_output;
};

#endif
