// The hub's login against the stand-in on loopback, at several list sizes:
// the time from loadUserData's call until the contact model holds every
// contact, and until it shows every status the post-login refresh fetched,
// each beside the same login with an empty list measured in the same run
// (the baseline: connection, account, the fixed 30, 30 and 200 ms waits);
// then one line per goal saying whether it is met (growth taken between
// 5,000 and 50,000 contacts), and the process's memory
// after a login with the largest list. With --reconnect, also the time from
// the stand-in coming back (same address, same keys) until the hub is
// connected again, with the program's 5000 ms reconnect interval and with a short one.
// Run by hand:
//   bench_login [contacts ...] [--rounds N] [--reconnect N]
// (default: 500 5000 50000 contacts, 3 login rounds each, no reconnection)

#include "cuserslist.h"
#include "mainclass.h"
#include "loginfixture.h"
#include "spread.h"
#include "standincontrol.h"
#include "tcpconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCrypto>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int ProgramIntervalMs = 5000;
constexpr int ShortIntervalMs = 250;
// The goals: every fetched status shown within this long at these many
// contacts, and the time above the empty-list login growing no faster than
// n log n between the two larger sizes (the smallest list is too close to
// the baseline for a ratio: its few milliseconds are mostly noise).
constexpr int ShownGoalContacts = 5000;
constexpr double ShownGoalMs = 1000;
constexpr int LargeGoalContacts = 50000;
constexpr double LargeGoalMs = 3000;
constexpr int GrowthFrom = 5000;
constexpr int GrowthTo = 50000;
// n log n from 5,000 to 50,000 is 12.7x.
constexpr double GrowthLimit = 13.0;

bool connectedAgain(MainClass* hub)
{
    const QSharedPointer<TcpConnection> link = hub->mainConnection();
    return link && link->isConnected() && !hub->isReconnecting();
}

long statusKb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct LoginFigures
{
    int contacts = 0;
    bool ok = false;
    double filledMs = 0;
    double shownMs = 0;
};

LoginFigures benchLogin(MainClass* hub, int count, int rounds, bool largest)
{
    LoginFigures figures;
    figures.contacts = count;
    const QString user = QStringLiteral("bench%1").arg(count);
    StandinProcess standin;
    QString error;
    QElapsedTimer startup;
    startup.start();
    if (!standin.start(fixtureWith(user, count), {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error)) {
        std::fprintf(stderr, "no stand-in: %s\n", qPrintable(error));
        return figures;
    }
    standin.pointClientAt();
    const double startupMs = double(startup.nsecsElapsed()) / 1e6;

    QList<double> times;
    QList<double> shown;
    QList<double> logouts;
    for (int round = 0; round < rounds; ++round) {
        double shownMs = -1;
        const double ms = timedLogin(hub, user, count, &shownMs);
        if (ms < 0) {
            logOut(hub);
            std::printf("login, %5d contacts: login fails\n", count);
            return figures;
        }
        times.append(ms);
        shown.append(shownMs);
        if (round == 0 && largest) {
            std::printf("memory after the first login with %d contacts: VmHWM %ld KiB, VmRSS %ld KiB\n", count,
                        statusKb("VmHWM:"), statusKb("VmRSS:"));
        }
        QElapsedTimer logout;
        logout.start();
        if (!logOut(hub)) {
            std::fprintf(stderr, "the model kept its rows after log-out\n");
            return figures;
        }
        logouts.append(double(logout.nsecsElapsed()) / 1e6);
    }
    const Spread filled = spread(times);
    const Spread all = spread(shown);
    std::printf("login, %5d contacts, %d rounds: every status shown min %8.1f, median %8.1f, max %8.1f ms; "
                "every row there median %.1f ms; log-out median %.1f ms; stand-in start %.1f ms\n",
                count, rounds, all.min, all.median, all.max, filled.median, spread(logouts).median, startupMs);
    figures.ok = true;
    figures.filledMs = filled.median;
    figures.shownMs = all.median;
    return figures;
}

double nLogN(double n)
{
    return n * std::log2(std::max(2.0, n));
}

// The goal lines, each figure beside the empty-list login of the same run.
void reportGoals(const LoginFigures& empty, const QList<LoginFigures>& all)
{
    std::printf("\nbaseline, the same login with an empty list: every status shown median %.1f ms\n", empty.shownMs);
    for (const LoginFigures& f : all) {
        if (f.ok)
            std::printf("  %5d contacts: %8.1f ms, %8.1f ms above the baseline\n", f.contacts, f.shownMs,
                        f.shownMs - empty.shownMs);
        else
            std::printf("  %5d contacts: login fails\n", f.contacts);
    }
    const auto at = [&all](int contacts) -> const LoginFigures* {
        for (const LoginFigures& f : all) {
            if (f.contacts == contacts)
                return &f;
        }
        return nullptr;
    };
    for (const auto& goal : {qMakePair(ShownGoalContacts, ShownGoalMs), qMakePair(LargeGoalContacts, LargeGoalMs)}) {
        const LoginFigures* f = at(goal.first);
        if (!f)
            std::printf("goal, every fetched status shown under %.0f ms at %d contacts: not measured (give %d)\n",
                        goal.second, goal.first, goal.first);
        else
            std::printf("goal, every fetched status shown under %.0f ms at %d contacts: %s (%.1f ms)\n", goal.second,
                        f->contacts, f->ok && f->shownMs < goal.second ? "met" : "NOT met", f->shownMs);
    }
    const LoginFigures* small = at(GrowthFrom);
    const LoginFigures* large = at(GrowthTo);
    if (!small || !large) {
        std::printf("goal, growing no faster than n log n: not measured (give %d and %d)\n", GrowthFrom, GrowthTo);
        return;
    }
    if (!small->ok || !large->ok) {
        std::printf("goal, growing no faster than n log n: NOT met (a login fails)\n");
        return;
    }
    const double grown = std::max(1.0, large->shownMs - empty.shownMs) / std::max(1.0, small->shownMs - empty.shownMs);
    std::printf("goal, growing no faster than n log n: %s (from %d to %d contacts the time above the baseline grew "
                "%.1fx, at most %.0fx; n log n %.1fx)\n",
                grown <= GrowthLimit ? "met" : "NOT met", GrowthFrom, GrowthTo, grown, GrowthLimit,
                nLogN(GrowthTo) / nLogN(GrowthFrom));
}

// Logged in, the stand-in stops and comes back on the same address with the
// same keys; the time from its ready line until the hub is connected again.
bool benchReconnect(MainClass* hub, int intervalMs, int rounds)
{
    MainClass::setSessionTimings(5000, intervalMs);
    const QString user = QStringLiteral("reconnect");
    QTemporaryDir keys;
    StandinProcess standin;
    QString error;
    if (!standin.start(fixtureWith(user, 10),
                       {QStringLiteral("--key-bits"), QStringLiteral("1024"), QStringLiteral("--keys"),
                        keys.filePath(QStringLiteral("keys.json"))},
                       &error)) {
        std::fprintf(stderr, "no stand-in: %s\n", qPrintable(error));
        return false;
    }
    standin.pointClientAt();
    const QByteArray serverKey = standin.serverKey();
    if (!hub->loadUserData(user, QStringLiteral("pw")) || !waitUntil([hub] { return connectedAgain(hub); }, 30000)) {
        std::fprintf(stderr, "login of %s failed\n", qPrintable(user));
        return false;
    }

    QList<double> back;
    QList<double> linkUp;
    QList<double> restarts;
    for (int round = 0; round < rounds; ++round) {
        standin.stop();
        if (!waitUntil([hub] { return hub->isReconnecting(); }, 30000)) {
            std::fprintf(stderr, "the hub did not notice the stand-in going\n");
            return false;
        }
        // Down for a while, and for a different part of the interval each round.
        const int downMs = 1000 + round * intervalMs / qMax(1, rounds);
        waitUntil([] { return false; }, downMs);

        QElapsedTimer restart;
        restart.start();
        if (!standin.restart(&error)) {
            std::fprintf(stderr, "the stand-in did not come back: %s\n", qPrintable(error));
            return false;
        }
        restarts.append(double(restart.nsecsElapsed()) / 1e6);
        if (standin.serverKey() != serverKey) {
            std::fprintf(stderr, "the stand-in came back with another key\n");
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        double upMs = -1;
        const bool reconnected = waitUntil(
            [hub, &timer, &upMs] {
                const QSharedPointer<TcpConnection> link = hub->mainConnection();
                if (upMs < 0 && link && link->isConnected())
                    upMs = double(timer.nsecsElapsed()) / 1e6;
                return connectedAgain(hub);
            },
            4 * intervalMs + 30000);
        if (!reconnected) {
            std::fprintf(stderr, "the hub did not reconnect\n");
            return false;
        }
        back.append(double(timer.nsecsElapsed()) / 1e6);
        linkUp.append(upMs);
    }
    logOut(hub);
    MainClass::setSessionTimings(5000, ProgramIntervalMs);

    const Spread all = spread(back);
    const Spread restart = spread(restarts);
    std::printf("reconnect, interval %4d ms: stand-in ready to connected, %d rounds: min %8.1f, median %8.1f, "
                "max %8.1f ms (stand-in restart itself: median %.1f ms)\n",
                intervalMs, rounds, all.min, all.median, all.max, restart.median);
    std::printf("                           of which until the new link was up: median %.1f ms\n",
                spread(linkUp).median);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCA::Initializer qca;
    QList<int> counts;
    int loginRounds = 3;
    int reconnectRounds = 0;
    const QStringList args = app.arguments().mid(1);
    bool usage = false;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if ((args.at(i) == QLatin1String("--rounds") || args.at(i) == QLatin1String("--reconnect")) && i + 1 < args.size()) {
            const int value = args.at(i + 1).toInt(&ok);
            (args.at(i) == QLatin1String("--rounds") ? loginRounds : reconnectRounds) = value;
            usage = usage || !ok || value < 0;
            ++i;
        } else {
            counts.append(args.at(i).toInt(&ok));
            usage = usage || !ok || counts.last() <= 0;
        }
    }
    if (usage || loginRounds <= 0) {
        std::fprintf(stderr, "usage: bench_login [contacts ...] [--rounds N] [--reconnect N]\n");
        return 2;
    }
    if (counts.isEmpty())
        counts = {500, 5000, 50000};

    MainClass::setSessionTimings(5000, ProgramIntervalMs);
    MainClass* hub = MainClass::instance();
    std::printf("before any login: VmHWM %ld KiB, VmRSS %ld KiB\n", statusKb("VmHWM:"), statusKb("VmRSS:"));

    const LoginFigures empty = benchLogin(hub, 0, loginRounds, false);
    bool ok = empty.ok;
    QList<LoginFigures> all;
    const int largest = *std::max_element(counts.begin(), counts.end());
    for (const int count : qAsConst(counts)) {
        all.append(benchLogin(hub, count, loginRounds, count == largest));
        ok = ok && all.last().ok;
    }
    if (empty.ok)
        reportGoals(empty, all);
    if (reconnectRounds > 0) {
        ok = benchReconnect(hub, ProgramIntervalMs, reconnectRounds) && ok;
        ok = benchReconnect(hub, ShortIntervalMs, reconnectRounds) && ok;
    }

    hub->shutdown();
    return ok ? 0 : 1;
}
