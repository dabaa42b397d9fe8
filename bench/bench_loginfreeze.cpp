// How a login against a service that accepts connections and never answers
// holds the window, with the library's own time-outs:
// - in this process, the longest time the GUI thread's event loop did not
//   run during SessionFlow::logIn, with and without an account saved on this
//   machine: the first case meets a directory whose key is not yet pinned
//   here (the first start), the others one whose key is;
// - the program itself (build/bin/dovrecan, logging in through its test
//   hook), quit the way a second start does at two moments of such a login:
//   from the quit's request until the process has ended.
// Each goal is printed with "met" or "not met". Run by hand: bench_loginfreeze.

#include "clientprocess.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "sessionflow.h"
#include "vcommonoperations.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCrypto>

#include <cstdio>

namespace {

const qint64 StallGoalMs = 100;
const qint64 QuitGoalMs = 3000;

const char* verdict(bool met)
{
    return met ? "met" : "not met";
}

// Logs in and reports the whole call and the longest stretch without an
// event-loop pass; returns that stretch.
qint64 measure(SessionFlow& session, const QString& user, const char* what)
{
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = qMax(longest, sinceTick.restart()); });
    tick.start(20);
    sinceTick.start();
    QElapsedTimer whole;
    whole.start();
    const bool ok = session.logIn(user, QStringLiteral("pw"));
    const qint64 total = whole.elapsed();
    longest = qMax(longest, sinceTick.elapsed());
    tick.stop();
    std::printf("%-34s logged in: %-3s call: %6lld ms, longest stall: %6lld ms\n", what, ok ? "yes" : "no",
                static_cast<long long>(total), static_cast<long long>(longest));
    if (session.isLoggedIn())
        session.logOut();
    return longest;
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

    MainClass* hub = MainClass::instance();
    qint64 longest = 0;
    {
        SessionFlow session(hub);
        longest = qMax(longest, measure(session, QStringLiteral("frank"), "first start, no account saved:"));
        // Any key will do: the silent directory never gets as far as checking it.
        PSettings::SetValue(QStringLiteral("mainserverkey"), QStringLiteral("pinned"));
        PSettings::SetValue(QStringLiteral("mainserverkeyaddress"), address);
        longest = qMax(longest, measure(session, QStringLiteral("frank"), "key pinned, no account saved:"));

        OmbrixAccount saved;
        saved.setUserName(QStringLiteral("grace"));
        saved.setPassword(QStringLiteral("pw"));
        QFile file(VCommonOperations::userStorageFolder(QStringLiteral("grace")) + QStringLiteral("/account.acc"));
        if (!file.open(QIODevice::WriteOnly) || file.write(saved.saveAccount().toLatin1()) <= 0)
            return 1;
        file.close();
        longest = qMax(longest, measure(session, QStringLiteral("grace"), "key pinned, account saved:"));
    }
    hub->shutdown();
    std::printf("goal: the event loop never stalls %lld ms or more during the login: %s (longest %lld ms)\n",
                static_cast<long long>(StallGoalMs), verdict(longest < StallGoalMs), static_cast<long long>(longest));

    // The program's first start: its directory key is not pinned yet.
    bool quitsInTime = true;
    for (const int afterMs : {500, 10000}) {
        const qint64 quit = timedQuit(silent, address, afterMs);
        std::printf("program, quit %5d ms into the login:  ended after %6lld ms%s\n", afterMs,
                    static_cast<long long>(quit), quit < 0 ? " (not cleanly)" : "");
        quitsInTime = quitsInTime && quit >= 0 && quit < QuitGoalMs;
    }
    std::printf("goal: a quit during the login ends the program within %lld ms: %s\n",
                static_cast<long long>(QuitGoalMs), verdict(quitsInTime));
    return 0;
}
