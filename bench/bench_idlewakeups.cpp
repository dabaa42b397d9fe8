// How often the logged-in program wakes up while nothing happens: the
// program itself (build/bin/dovrecan, logging in through its test hook)
// with the profile plug-in, against the stand-in, a user with a few
// contacts, left alone until the post-login work is over, then watched for
// a while. A wake-up is a voluntary context switch of one of its threads (it
// slept and was woken), read from /proc/<pid>/task/*/status; the figure is
// per second, in all and per thread name. The goal is printed with "met" or
// "not met". Linux only. Run by hand:
//   bench_idlewakeups [--settle S] [--watch S]   (default: 15 s, then 20 s)

#include "clientprocess.h"
#include "freeport.h"
#include "standincontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace {

const double GoalPerSecond = 1.0;

// Voluntary context switches per thread id, and each thread's name.
struct Sample
{
    QMap<QString, qint64> switches;
    QMap<QString, QString> names;
};

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Sample sample(qint64 pid)
{
    Sample s;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readProcFile(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        for (const QByteArray& line : status.split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                s.switches.insert(tid, line.mid(line.indexOf(':') + 1).trimmed().toLongLong());
        }
        s.names.insert(tid, QString::fromUtf8(readProcFile(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm")).trimmed()));
    }
    return s;
}

int secondsArgument(const QStringList& arguments, const QString& name, int fallback)
{
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int settleS = secondsArgument(app.arguments(), QStringLiteral("--settle"), 15);
    const int watchS = secondsArgument(app.arguments(), QStringLiteral("--watch"), 20);

    QJsonArray contacts;
    for (const char* name : {"bob", "carol"})
        contacts.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name)}});
    QJsonObject alice = StandinProcess::user(QStringLiteral("alice"), QStringLiteral("pw"), freePort());
    alice.insert(QStringLiteral("contacts"), contacts);
    QJsonArray users{alice};
    for (const char* name : {"bob", "carol"})
        users.append(StandinProcess::user(QLatin1String(name), QStringLiteral("pw"), freePort()));

    StandinProcess standin;
    QString error;
    if (!standin.start(QJsonObject{{QStringLiteral("users"), users}}, QStringList(), &error)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    ClientProcess client;
    // As a user's: the profile plug-in, not the tests' recording one, whose
    // control file is read 20 times a second.
    QFile::remove(client.dataFolder() + QStringLiteral("/plugins/libtestplugin.so"));
    if (!client.installProfilePlugin()) {
        std::fprintf(stderr, "the profile plug-in is not built\n");
        return 1;
    }
    if (!client.pointAt(standin) || !client.start(QStringLiteral("alice"), QStringLiteral("pw"))
        || !client.waitForReport(QStringLiteral("login ok"), 60000)) {
        std::fprintf(stderr, "the program did not log in\n");
        return 1;
    }
    ClientProcess::waitUntil([] { return false; }, settleS * 1000);

    const Sample before = sample(client.pid());
    ClientProcess::waitUntil([] { return false; }, watchS * 1000);
    const Sample after = sample(client.pid());

    // Threads that ended meanwhile are not counted; those that began count whole.
    QMap<QString, qint64> perName;
    qint64 total = 0;
    for (auto it = after.switches.begin(); it != after.switches.end(); ++it) {
        const qint64 woken = it.value() - before.switches.value(it.key(), 0);
        perName[after.names.value(it.key())] += woken;
        total += woken;
    }
    std::printf("idle, logged in, %d s watched after %d s:\n", watchS, settleS);
    for (auto it = perName.begin(); it != perName.end(); ++it) {
        if (it.value() > 0)
            std::printf("  %-20s %7.2f wake-ups/s\n", qPrintable(it.key()), double(it.value()) / watchS);
    }
    const double perSecond = double(total) / watchS;
    std::printf("  %-20s %7.2f wake-ups/s\n", "all threads", perSecond);
    std::printf("goal: at most %.0f wake-up a second when idle: %s\n", GoalPerSecond,
                perSecond <= GoalPerSecond ? "met" : "not met");
    if (!client.quit())
        std::fprintf(stderr, "the program did not quit cleanly\n");
    return 0;
}
