// How a login against a service that accepts connections and never answers
// holds the window, with the library's own time-outs:
// - in this process, the longest time the GUI thread's event loop did not
//   run during SessionFlow::logIn, with and without an account saved on this
//   machine: the first case meets a directory whose key is not yet pinned
//   here (the first start), the others one whose key is;
// - the program itself (build/bin/dovrecan, logging in through its test
//   hook), quit the way a second start does at two moments of such a login:
//   from the quit's request until the process has ended;
// - both again against a stand-in that answers the login and then nothing
//   more, with an account saved here: in this process the longest stall of
//   the whole login, the program quit while its status request waits and
//   once the login has ended;
// - the program quit from its login page, nobody logged in.
// Each goal is printed with "met" or "not met". Run by hand: bench_loginfreeze.

#include "clientprocess.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "serverprotocol.h"
#include "sessionflow.h"
#include "standincontrol.h"
#include "vcommonoperations.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCrypto>

#include <cstdio>

namespace {

const qint64 StallGoalMs = 100;
const qint64 QuitGoalMs = 3000;
// Longer than the library waits for any answer: to the client, silence.
const int SilenceMs = 3600000;

const char* verdict(bool met)
{
    return met ? "met" : "not met";
}

// Runs call and returns the longest stretch without an event-loop pass;
// total gets the whole call.
qint64 longestStall(const std::function<void()>& call, qint64* total)
{
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
    tick.start(20);
    sinceTick.start();
    QElapsedTimer whole;
    whole.start();
    call();
    *total = whole.elapsed();
    return qMax(longest, sinceTick.elapsed());
}

struct Stalls
{
    qint64 login = 0;
    qint64 logOut = 0;
};

// Logs in, and out again when that worked, and reports each call and its
// longest stall.
Stalls measure(SessionFlow& session, const QString& user, const char* what)
{
    Stalls stalls;
    bool ok = false;
    qint64 total = 0;
    stalls.login = longestStall([&] { ok = session.logIn(user, QStringLiteral("pw")); }, &total);
    std::printf("%-34s logged in: %-3s call: %6lld ms, longest stall: %6lld ms\n", what, ok ? "yes" : "no",
                static_cast<long long>(total), static_cast<long long>(stalls.login));
    if (session.isLoggedIn()) {
        stalls.logOut = longestStall([&] { session.logOut(); }, &total);
        std::printf("%-34s log-out call:     %6lld ms, longest stall: %6lld ms\n", "", static_cast<long long>(total),
                    static_cast<long long>(stalls.logOut));
    }
    return stalls;
}

QString statusCommand()
{
    return ServerProtocol::command(QStringLiteral("UpdateUserStatus"));
}

// From now on the stand-in takes every request (they show among its
// requests) but answers only the look-ups before the login and the login
// itself at once, the rest after SilenceMs.
void silenceAfterLogin(const StandinControl& control)
{
    control.delay(QStringLiteral("*"), SilenceMs, 100000);
    for (const char* operation : {"getUserIp", "getServerPublicKey", "Login"})
        control.delay(ServerProtocol::command(QLatin1String(operation)), 1, 100000);
}

int statusRequests(const StandinControl& control)
{
    int count = 0;
    for (const MtkConfig& request : control.records(QStringLiteral("requests")))
        count += request.gv(QStringLiteral("command")) == statusCommand() ? 1 : 0;
    return count;
}

// The program logs in to the stand-in, silent after the login; once its
// status request waits (or, atStatus false, once the login has ended and the
// window goes on with what follows it), a second start asks it to quit.
// Milliseconds from that request until it ended, -1 when it did not end
// cleanly.
qint64 timedQuitAfterLogin(const StandinProcess& standin, const QString& user, bool atStatus)
{
    ClientProcess client;
    if (!client.pointAt(standin))
        return -1;
    // The first run leaves the account saved here, which the silent login opens.
    standin.control().clearHooks();
    if (!client.start(user, QStringLiteral("pw")) || !client.waitForReport(QStringLiteral("login ok"), 60000)
        || !client.quit(60000))
        return -1;
    silenceAfterLogin(standin.control());
    const int before = statusRequests(standin.control());
    const auto due = [&] {
        return atStatus ? statusRequests(standin.control()) > before : client.reportCount(QStringLiteral("login ok")) > 0;
    };
    if (!client.start(user, QStringLiteral("pw")) || !ClientProcess::waitUntil(due, 120000))
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool clean = client.quit(60000);
    const qint64 elapsed = timer.elapsed();
    standin.control().clearHooks();
    return clean ? elapsed : -1;
}

// The program logs in against the silent address; once it has knocked and
// afterMs more have passed, a second start asks it to quit. Milliseconds
// from that request until it ended, -1 when it did not end cleanly.
qint64 timedQuit(QTcpServer& silent, const QString& address, int afterMs)
{
    ClientProcess client;
    client.setEnvironment(QStringLiteral("DOVRECAN_TEST_HOOK_MAIN_SERVER"), address);
    bool knocked = false;
    const QMetaObject::Connection knock =
        QObject::connect(&silent, &QTcpServer::newConnection, [&] { knocked = true; });
    const bool started = client.start(QStringLiteral("frank"), QStringLiteral("pw"))
        && ClientProcess::waitUntil([&] { return knocked; }, 60000);
    QObject::disconnect(knock);
    if (!started)
        return -1;
    ClientProcess::waitUntil([] { return false; }, afterMs);
    QElapsedTimer timer;
    timer.start();
    const bool clean = client.quit(60000);
    const qint64 elapsed = timer.elapsed();
    // Whatever knocked stays in the backlog otherwise.
    while (QTcpSocket* socket = silent.nextPendingConnection())
        socket->deleteLater();
    return clean ? elapsed : -1;
}

// The program started as a user starts it, nobody logged in: from a quit
// asked for once its window has loaded the plug-ins until it has ended.
qint64 timedQuitFromLoginPage(const QString& address)
{
    ClientProcess client;
    client.setEnvironment(QStringLiteral("DOVRECAN_TEST_HOOK_MAIN_SERVER"), address);
    if (!client.start()
        || !ClientProcess::waitUntil([&] { return !client.log(QStringLiteral("setHostInterface")).isEmpty(); }, 60000))
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool clean = client.quit(60000);
    const qint64 elapsed = timer.elapsed();
    return clean ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QCA::Initializer qca;

    // A listener that takes connections and never says a word.
    QTcpServer silent;
    QString address;
    for (int n = 200; n < 250 && address.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("127.0.0.%1").arg(n);
        if (silent.listen(QHostAddress(candidate), 2004))
            address = candidate;
    }
    if (address.isEmpty()) {
        std::printf("no free 127.0.0.N for port 2004\n");
        return 1;
    }
    PSettings::SetValue(QStringLiteral("mainserverip"), address);

    // A service that answers the login and then nothing more.
    StandinProcess standin;
    const QString heidi = QStringLiteral("heidi");
    QString error;
    if (!standin.start(QJsonObject{{QStringLiteral("users"),
                                    QJsonArray{StandinProcess::user(heidi, QStringLiteral("pw"),
                                                                    ClientProcess::freeTcpPort())}}},
                       {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error)) {
        std::printf("the stand-in did not start: %s\n", qPrintable(error));
        return 1;
    }

    MainClass* hub = MainClass::instance();
    qint64 longest = 0;
    qint64 logOutLongest = 0;
    {
        SessionFlow session(hub);
        auto note = [&](const Stalls& stalls) {
            longest = qMax(longest, stalls.login);
            logOutLongest = qMax(logOutLongest, stalls.logOut);
        };
        note(measure(session, QStringLiteral("frank"), "first start, no account saved:"));
        // Any key will do: the silent directory never gets as far as checking it.
        PSettings::SetValue(QStringLiteral("mainserverkey"), QStringLiteral("pinned"));
        PSettings::SetValue(QStringLiteral("mainserverkeyaddress"), address);
        note(measure(session, QStringLiteral("frank"), "key pinned, no account saved:"));

        OmbrixAccount saved;
        saved.setUserName(QStringLiteral("grace"));
        saved.setPassword(QStringLiteral("pw"));
        QFile file(VCommonOperations::userStorageFolder(QStringLiteral("grace")) + QStringLiteral("/account.acc"));
        if (!file.open(QIODevice::WriteOnly) || file.write(saved.saveAccount().toLatin1()) <= 0)
            return 1;
        file.close();
        note(measure(session, QStringLiteral("grace"), "key pinned, account saved:"));

        standin.pointClientAt();
        // The first login saves the account here, which the silent one opens.
        if (!session.logIn(heidi, QStringLiteral("pw"))) {
            std::printf("no login to the stand-in\n");
            return 1;
        }
        session.logOut();
        silenceAfterLogin(standin.control());
        note(measure(session, heidi, "silent after the login, saved:"));
        standin.control().clearHooks();
    }
    hub->shutdown();
    std::printf("goal: the event loop never stalls %lld ms or more during the login: %s (longest %lld ms)\n",
                static_cast<long long>(StallGoalMs), verdict(longest < StallGoalMs), static_cast<long long>(longest));
    std::printf("      and during the log-out after it: %s (longest %lld ms)\n", verdict(logOutLongest < StallGoalMs),
                static_cast<long long>(logOutLongest));

    // The program's first start: its directory key is not pinned yet.
    bool quitsInTime = true;
    for (const int afterMs : {500, 10000}) {
        const qint64 quit = timedQuit(silent, address, afterMs);
        std::printf("program, quit %5d ms into the login:  ended after %6lld ms%s\n", afterMs,
                    static_cast<long long>(quit), quit < 0 ? " (not cleanly)" : "");
        quitsInTime = quitsInTime && quit >= 0 && quit < QuitGoalMs;
    }
    for (const bool atStatus : {true, false}) {
        const qint64 quit = timedQuitAfterLogin(standin, heidi, atStatus);
        std::printf("program, quit %-29s ended after %6lld ms%s\n",
                    atStatus ? "at the silent status request:" : "once the silent login ended:",
                    static_cast<long long>(quit), quit < 0 ? " (not cleanly)" : "");
        quitsInTime = quitsInTime && quit >= 0 && quit < QuitGoalMs;
    }
    const qint64 fromLoginPage = timedQuitFromLoginPage(address);
    std::printf("program, quit from the login page:         ended after %6lld ms%s\n",
                static_cast<long long>(fromLoginPage), fromLoginPage < 0 ? " (not cleanly)" : "");
    std::printf("goal: a quit during the login ends the program within %lld ms: %s\n",
                static_cast<long long>(QuitGoalMs), verdict(quitsInTime));
    return 0;
}
