// Records per second and round-trip time through the connection pool to a
// peer on loopback over a direct TCP link, beside the library's raw link:
// the two take turns over several rounds, so that noise does not land on one
// side, and each round gives the pool's cost as a multiple of the raw link's;
// then the same once over a tunnel through the stand-in, and one line per
// goal saying whether it is met. The peer is a second pool in this process
// that echoes what it is handed. Run by hand:
//   bench_peerlinks [round trips, default 2000] [records, default 20000] [rounds, default 6]

#include "freeport.h"
#include "pairstandin.h"
#include "connectionsthread.h"
#include "iocommandstower.h"
#include "mainclass.h"
#include "spread.h"
#include "ombrixaccount.h"
#include "standincontrol.h"
#include "tcpacceptor.h"
#include "tcpconnection.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vtcpserver.h"
#include "workingthread.h"

#include <QApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtCrypto>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Records in flight at most in the one-way runs, well below what a link holds unread.
constexpr int Window = 128;

// Seconds elapsed since the given point, read from steady_clock so a change to the wall clock
// cannot bend a measurement.
double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Each call gives a new id and the same 100-byte payload, so the pool and the raw link carry
// records of equal size and their per-record times can be divided into a ratio.
MtkConfig record(const QString& command)
{
    MtkConfig r;
    r.SetID();
    r.sv(QStringLiteral("command"), command);
    r.SetValue(QStringLiteral("data"), QByteArray(100, 'r'));
    return r;
}

QSharedPointer<OmbrixAccount> openAccount(const StandinProcess& standin, const QString& user)
{
    for (const QJsonValue& entry : standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != user)
            continue;
        QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
        if (account->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), user + "-pw", true))
            return account;
    }
    return QSharedPointer<OmbrixAccount>();
}

// On an early stop, records holds how many finished before the failure, so rates are taken over
// the work actually done.
struct Result
{
    double seconds;
    int records;
};

// One way and back through the pool: alice's mailbox, the link, bob's
// mailbox, bob's echo by connection id, and back into alice's mailbox.
struct PoolPath
{
    IOCommandsTower* aliceTower;
    IOCommandsTower* bobTower;
    QString connectionId;
    // One permit per reply that reaches alice's tower; roundTrips takes one permit per record
    // sent.
    QSemaphore answered;
    // Incremented on whichever thread bob's tower signals from, and read by the sending loop in
    // oneWay to hold the window; atomic for that reason.
    std::atomic<int> received{0};
    // When false, bob counts records but sends nothing back, which is what oneWay needs.
    std::atomic<bool> echo{true};

    // Must be called once, before roundTrips or oneWay. Both handlers use DirectConnection, so
    // they run on the thread that emits the signal, and the main thread needs no event loop to see
    // answers.
    void wire()
    {
        QObject::connect(bobTower, &IOCommandsTower::signalInputCommandReceived, bobTower,
                         [this](QString id, QString) {
                             // The record is taken out of bob's tower whether or not it is echoed.
                             // It is counted before the echo check, so oneWay counts it too.
                             MtkConfig in = bobTower->takeInputCommand(id);
                             ++received;
                             if (!echo.load())
                                 return;
                             // The answer goes back over the connection the record arrived on,
                             // named by its Ombrix::connectionID value, and is addressed to alice.
                             const QString back = in.gv(QStringLiteral("Ombrix::connectionID"));
                             in.sv(QStringLiteral("command"), QStringLiteral("Bench:::back"));
                             bobTower->putOutputCommand(in, QStringLiteral("alice"), false, back);
                         }, Qt::DirectConnection);
        QObject::connect(aliceTower, &IOCommandsTower::signalInputCommandReceived, aliceTower,
                         [this](QString id, QString) {
                             // Any record arriving at alice is taken as an answer, whatever its
                             // command, and releases one permit.
                             aliceTower->takeInputCommand(id);
                             answered.release();
                         }, Qt::DirectConnection);
    }

    // Only one record is in flight at a time: each waits up to 10 s for its answer before the next
    // is sent, so seconds / records is the latency of one round trip. For example, 2000 round
    // trips in 0.5 s gives 250 us each. On a timeout the result holds the i round trips that did
    // complete.
    Result roundTrips(int rounds)
    {
        echo = true;
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            aliceTower->putOutputCommand(record(QStringLiteral("Bench:::echo")), QStringLiteral("bob"), false,
                                         connectionId);
            if (!answered.tryAcquire(1, 10000)) {
                std::fprintf(stderr, "round trip %d through the pool got no answer\n", i);
                return Result{seconds(start), i};
            }
        }
        return Result{seconds(start), rounds};
    }

    // In flight means sent minus counted by bob. At i = 200 with 72 counted, 200 − 72 = 128 ≥
    // Window, so the loop yields until bob counts one more. After the last send it waits at most
    // 30 s, and the result holds only what arrived.
    Result oneWay(int records)
    {
        echo = false;
        received = 0;
        const MtkConfig bulk = record(QStringLiteral("Bench:::bulk"));
        const auto start = Clock::now();
        for (int i = 0; i < records; ++i) {
            while (i - received.load() >= Window)
                QThread::yieldCurrentThread();
            // A copy of the template with a new id, so each record in the run is distinct.
            MtkConfig r = bulk;
            r.SetID();
            aliceTower->putOutputCommand(r, QStringLiteral("bob"), false, connectionId);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (received.load() < records && Clock::now() < deadline)
            QThread::yieldCurrentThread();
        return Result{seconds(start), received.load()};
    }
};

// The library's own link to an echoing acceptor on the same address.
struct RawPath
{
    // The acceptor and the link both use bob's key pair. Listening on port 0 lets the system pick
    // the port, which is read back through serverPort. ok stays false if listening or connecting
    // fails, and main checks it before any run.
    RawPath(boost::asio::io_context& io, boost::asio::io_context::strand& strand, const QString& address,
            const QSharedPointer<OmbrixAccount>& keys)
        : acceptor(io, strand)
        , link(new TcpConnection(io, strand))
    {
        acceptor.setKeys(keys->getPrivateKey(), keys->getPublicKey());
        // Runs once per accepted connection. It counts every record and echoes only Bench:::echo,
        // so oneWay's Bench:::bulk records are counted but not answered.
        acceptor.setHandler([this](const QSharedPointer<TcpConnection>& accepted) {
            TcpConnection* raw = accepted.data();
            QObject::connect(raw, &MondrelConnection::signalCommandReceived, raw, [this, raw](QString id, QString command) {
                const MtkConfig in = raw->getCommand(id, 0);
                ++received;
                if (command == QLatin1String("Bench:::echo"))
                    raw->pushCommand(in);
            }, Qt::DirectConnection);
            // Holding the shared pointer in links keeps each accepted connection owned by RawPath
            // after the handler returns.
            links << accepted;
        });
        ok = acceptor.listen(address, 0)
            && link->connectToHost(address, QString::number(acceptor.serverPort()), keys->getPublicKey());
    }

    // sendCommand blocks for the echo for up to 10 s. An empty reply is taken as failure and ends
    // the run with the count reached so far.
    Result roundTrips(int rounds)
    {
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            if (link->sendCommand(record(QStringLiteral("Bench:::echo")), 10000).size() == 0)
                return Result{seconds(start), i};
        }
        return Result{seconds(start), rounds};
    }

    // Uses the same window as PoolPath. The final wait has no deadline; it ends early only if the
    // link stops being connected.
    Result oneWay(int records)
    {
        received = 0;
        const MtkConfig bulk = record(QStringLiteral("Bench:::bulk"));
        const auto start = Clock::now();
        for (int i = 0; i < records; ++i) {
            while (i - received.load() >= Window)
                QThread::yieldCurrentThread();
            MtkConfig r = bulk;
            r.SetID();
            link->pushCommand(r);
        }
        while (received.load() < records && link->isConnected())
            QThread::yieldCurrentThread();
        return Result{seconds(start), received.load()};
    }

    TcpAcceptor acceptor;
    QSharedPointer<TcpConnection> link;
    QList<QSharedPointer<TcpConnection>> links;
    std::atomic<int> received{0};
    // Assigned in the constructor body, after every member above is built.
    bool ok = false;
};

// The pool may cost at most this many times the raw link, one way and round trip.
constexpr double GoalRatio = 3.0;

// qMax(1, …) keeps the microseconds-per-round-trip figure finite when nothing completed. Example:
// 2000 round trips in 0.4 s prints 5000 round trips/s and 200.0 us each.
void print(const char* what, const Result& round, const Result& bulk)
{
    std::printf("%-24s %10.0f round trips/s  %8.1f us each | %10.0f records/s one way\n", what,
                round.records / round.seconds, 1e6 * round.seconds / qMax(1, round.records),
                bulk.records / bulk.seconds);
}

// Example: pool 0.6 s for 2000 records (300 us) against raw 0.2 s for 2000 (100 us) gives a ratio
// of 3.00, which counts as met because goal compares with <=.
double perRecord(const Result& result)
{
    return result.seconds / qMax(1, result.records);
}

// Pass or fail is decided by the median of the per-round ratios, so one noisy round cannot decide
// it. The minimum and maximum are printed beside it.
void goal(const char* what, const QList<double>& ratios)
{
    const Spread s = spread(ratios);
    std::printf("goal, %s through the pool within %.0fx of the raw link: %s (min %.2f, median %.2f, max %.2f over "
                "%d rounds)\n",
                what, GoalRatio, s.median <= GoalRatio ? "met" : "NOT met", s.min, s.median, s.max,
                ratios.size());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Data and config go to a temporary directory, set before QApplication is built, so the run
    // neither reads nor changes the user's own settings. The offscreen platform removes any need
    // for a display.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCA::Initializer qca;
    // toInt gives 0 for text that is not a number. The check below refuses that and any negative
    // count with exit code 2.
    const int roundTripCount = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int records = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    const int rounds = argc > 3 ? QByteArray(argv[3]).toInt() : 6;
    if (roundTripCount <= 0 || records <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_peerlinks [round trips] [records] [rounds]\n");
        return 2;
    }

    StandinProcess standin;
    if (!startAliceAndBob(standin))
        return 1;
    const QString address = standin.address();
    const QSharedPointer<OmbrixAccount> alice = openAccount(standin, QStringLiteral("alice"));
    const QSharedPointer<OmbrixAccount> bob = openAccount(standin, QStringLiteral("bob"));
    if (!alice || !bob)
        return 1;
    const quint16 bobPort = quint16(freePort(QHostAddress(address)));
    bob->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(bobPort));

    MainClass* hub = MainClass::instance();
    hub->setAccount(alice);
    // Alice's side is the hub's own pool. The strand of its UDP tower is also shared by bob's main
    // connection and by the raw path.
    const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread();
    pool->waitForReady(10000);
    boost::asio::io_context::strand& strand = pool->getUdpTower()->getStrand();

    WorkingThread bobThread;
    bobThread.start();
    IOCommandsTower bobTower;
    std::unique_ptr<ConnectionsThread> bobPool(new ConnectionsThread(hub->ioService()));
    bobPool->setCommandsTower(&bobTower);
    bobPool->setAccountSource([bob] { return bob; });
    bobPool->moveToThread(&bobThread);
    bobPool->start();
    bobPool->waitForReady(10000);
    bobPool->getTcpServer()->setListenAddress(address);
    if (!bobPool->startTcpServer())
        return 1;

    const QSharedPointer<TcpConnection> bobMain(new TcpConnection(hub->ioService(), strand));
    if (!bobMain->connectToHost(address, QStringLiteral("2004"), standin.serverKey())
        || !VServerCommands::Login(QStringLiteral("bob"), QStringLiteral("bob-pw"), bobMain))
        return 1;
    TcpConnection* notices = bobMain.data();
    ConnectionsThread* bobSide = bobPool.get();
    // This handler is how bob's side answers a request to open a tunnel: a
    // Local::InitTunnelConnection notice makes bob's pool accept that tunnel id from that sender.
    // The handler is tied to bobSide and is disconnected at teardown, before bob's pool is
    // destroyed.
    QObject::connect(notices, &MondrelConnection::signalCommandReceived, bobSide, [notices, bobSide](QString id, QString) {
        const MtkConfig notice = notices->getCommand(id, 1000);
        if (notice.gv(QStringLiteral("command")) == QLatin1String("Local::InitTunnelConnection"))
            bobSide->acceptTunnelConnection(notice.gv(QStringLiteral("tunelid")), notice.gv(QStringLiteral("sender")));
    });

    PoolPath path;
    path.aliceTower = hub->commandTower();
    path.bobTower = &bobTower;
    path.wire();

    // Announces bob's address and direct port through bob's login, then asks alice's pool for a
    // link to bob. An empty id means no link was made.
    VServerCommands::SendHostInformation(address + QLatin1Char(','), bobPort, bobMain);
    path.connectionId = pool->getOrCreateConnection(QStringLiteral("bob"), false, true);
    if (path.connectionId.isEmpty()) {
        std::fprintf(stderr, "no direct link\n");
        return 1;
    }
    std::unique_ptr<RawPath> raw(new RawPath(hub->ioService(), strand, address, bob));
    if (!raw->ok)
        return 1;
    // Warm-up runs of a tenth of the count on each side, not recorded.
    path.roundTrips(roundTripCount / 10);
    raw->roundTrips(roundTripCount / 10);

    std::printf("loopback %s; %d round trips and %d one-way records of %d bytes of payload per round\n",
                qPrintable(address), roundTripCount, records, 100);
    QList<double> roundRatios;
    QList<double> bulkRatios;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the other side, so neither always runs first.
        Result poolRound{1, 0}, poolBulk{1, 0}, rawRound{1, 0}, rawBulk{1, 0};
        auto poolTurn = [&] {
            poolRound = path.roundTrips(roundTripCount);
            poolBulk = path.oneWay(records);
        };
        auto rawTurn = [&] {
            rawRound = raw->roundTrips(roundTripCount);
            rawBulk = raw->oneWay(records);
        };
        // Odd rounds run raw first and even rounds run the pool first.
        if (round % 2) {
            rawTurn();
            poolTurn();
        } else {
            poolTurn();
            rawTurn();
        }
        std::printf("round %d\n", round + 1);
        print("  pool, direct TCP", poolRound, poolBulk);
        print("  raw TcpConnection", rawRound, rawBulk);
        roundRatios.append(perRecord(poolRound) / perRecord(rawRound));
        bulkRatios.append(perRecord(poolBulk) / perRecord(rawBulk));
        std::printf("  pool / raw: round trip %.2fx, one way %.2fx\n", roundRatios.last(), bulkRatios.last());
    }
    // The direct link and the raw path are torn down before the tunnel phase, so the next
    // getOrCreateConnection has to build a new link.
    pool->closeConnection(path.connectionId);
    raw->link->disconnectFromHost();
    raw->acceptor.close();
    raw.reset();

    // No direct TCP, and no UDP: its first look-up is refused, so the tunnel follows.
    VServerCommands::SendHostInformation(address + QLatin1Char(','), quint16(freePort(QHostAddress(address))), bobMain);
    // The announced port is only free: nothing was started on it, so the direct attempt finds no
    // listener. Refusing one Server::getUserIp call rules out UDP.
    standin.control().refuse(QStringLiteral("Server::getUserIp"), 1);
    path.connectionId = pool->getOrCreateConnection(QStringLiteral("bob"), false, true);
    if (path.connectionId.isEmpty()) {
        std::fprintf(stderr, "no tunnel\n");
        return 1;
    }
    // The tunnel gets the same warm-up and the same counts as the direct phase but is printed
    // only. It takes no part in the goals.
    path.roundTrips(roundTripCount / 10);
    const Result tunnelRound = path.roundTrips(roundTripCount);
    const Result tunnelBulk = path.oneWay(records);
    pool->closeConnection(path.connectionId);
    print("pool, tunnel", tunnelRound, tunnelBulk);

    goal("a one-way record", bulkRatios);
    goal("a round trip", roundRatios);

    bobMain->disconnect(bobSide);
    bobPool->quit();
    bobPool->wait();
    bobPool.reset();
    bobThread.quit();
    bobThread.wait();
    hub->shutdown();
    standin.stop();
    return 0;
}
