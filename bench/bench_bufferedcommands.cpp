// A 10 MiB buffered record from one BufferedCommands to another over a TCP
// link on loopback (65536-byte parts, each acknowledged, then reassembled),
// beside the same record pushed whole over the same link, in the same run;
// then whether the goal is met. Two links are measured:
// - a bare link's: each end is a link whose records are handed to the
//   receiver on the io thread (the accepting end takes the sender's
//   sign-in first, so whole records of any size pass);
// - the program's: the sender is the hub, the receiver a second pool in
//   this process, the link made by the pool's routine (with its sign-in) to
//   the other pool's listener, and every record, part, acknowledgement or
//   whole, goes through the mailboxes, the pools and the entries that
//   receive for them, as in the program; the stand-in service tells the
//   routine where the peer listens.
// Run by hand:
//   bench_bufferedcommands [MiB] [repeats]

#include "bufferedcommands.h"
#include "bufferedpeerpool.h"
#include "freeport.h"
#include "pairstandin.h"
#include "iocommandstower.h"
#include "loopbackpeerlinks.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "standincontrol.h"
#include "udptower.h"
#include "vcryptography.h"
#include "vservercommands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtCrypto>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const char Address[] = "127.0.0.234";
constexpr int WaitMs = 120000;
// The goal: the buffered record, from add() on, at this share of the speed
// of the same bytes pushed whole.
constexpr double GoalShare = 0.9;

// Marks the moment a record with the awaited id shows up.
class Arrival
{
public:
    void expect(const QString& id)
    {
        QMutexLocker locker(&m_mutex);
        m_id = id;
        m_arrivedNs = -1;
    }
    void seen(const QString& id, qint64 ns)
    {
        QMutexLocker locker(&m_mutex);
        if (id == m_id && m_arrivedNs < 0) {
            m_arrivedNs = ns;
            m_done.wakeAll();
        }
    }
    // When it came, on the clock's scale; -1 if it did not within the wait.
    qint64 wait()
    {
        QMutexLocker locker(&m_mutex);
        QDeadlineTimer deadline(WaitMs);
        while (m_arrivedNs < 0 && !deadline.hasExpired())
            m_done.wait(&m_mutex, deadline);
        return m_arrivedNs;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_done;
    QString m_id;
    qint64 m_arrivedNs = -1;
};

struct Run
{
    double add;       // add() itself: the record queued and kept in the file
    double buffered;  // from add() to the rebuilt record in the mailbox
    double transfer;  // from the first part on its way to the rebuilt record
    double whole;     // the same bytes pushed as one record
};

// The senders' debug lines would be timed too.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

MtkConfig recordOf(qint64 bytes)
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Bench:::bulk"));
    QByteArray data(static_cast<int>(bytes), '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 % 251);
    record.SetValue(QStringLiteral("data"), data);
    return record;
}

// One link's way from a sender to a receiver, and the clock both are timed on.
struct Path
{
    QElapsedTimer clock;
    Arrival arrival;
    std::atomic<qint64> firstPartNs{-1};
    std::function<void(const MtkConfig&)> add;
    // Until the sender's queue (and its file) is empty again.
    std::function<bool()> sending;
    std::function<void(const MtkConfig&)> pushWhole;
};

struct Figures
{
    std::vector<Run> runs;
    qint64 recordBytes = 0;
    int parts = 0;
};

// A warm-up of each kind, then both in turns, so both see the same machine.
bool measure(Path& path, qint64 mib, int repeats, Figures* figures)
{
    for (int i = -1; i < repeats; ++i) {
        MtkConfig record = recordOf(mib * 1024 * 1024);
        figures->recordBytes = record.SerializeConfigBinary().size();
        figures->parts = static_cast<int>((figures->recordBytes - 1) / BufferedCommands::PartSize + 1);

        path.firstPartNs = -1;
        path.arrival.expect(record.gv(QStringLiteral("ID")));
        const qint64 start = path.clock.nsecsElapsed();
        path.add(record);
        const qint64 added = path.clock.nsecsElapsed();
        const qint64 rebuilt = path.arrival.wait();
        if (rebuilt < 0) {
            std::fprintf(stderr, "the buffered record did not arrive\n");
            return false;
        }
        // Its removal from the queue file is part of the sender's work.
        while (path.sending())
            QThread::msleep(1);

        record.SetID();
        path.arrival.expect(record.gv(QStringLiteral("ID")));
        const qint64 pushed = path.clock.nsecsElapsed();
        path.pushWhole(record);
        const qint64 whole = path.arrival.wait();
        if (whole < 0) {
            std::fprintf(stderr, "the whole record did not arrive\n");
            return false;
        }
        if (i >= 0)
            figures->runs.push_back(Run{(added - start) / 1e9, (rebuilt - start) / 1e9,
                                        (rebuilt - path.firstPartNs) / 1e9, (whole - pushed) / 1e9});
    }
    return true;
}

std::vector<double> wholeOf(const Figures& figures)
{
    std::vector<double> values;
    for (const Run& run : figures.runs)
        values.push_back(run.whole);
    return values;
}

std::vector<double> bufferedOf(const Figures& figures)
{
    std::vector<double> values;
    for (const Run& run : figures.runs)
        values.push_back(run.buffered);
    return values;
}

void report(const char* title, const Figures& figures)
{
    std::vector<double> add, buffered, transfer, whole;
    for (const Run& run : figures.runs) {
        add.push_back(run.add);
        buffered.push_back(run.buffered);
        transfer.push_back(run.transfer);
        whole.push_back(run.whole);
    }
    const double mb = figures.recordBytes / 1e6;
    std::printf("%s: a record of %lld bytes (%d parts of 64 KiB); medians of %d runs, kinds in turns\n", title,
                static_cast<long long>(figures.recordBytes), figures.parts, static_cast<int>(figures.runs.size()));
    std::printf("  %-44s %9.1f ms %8.1f MB/s\n", "buffered: add() to rebuilt (with the file)",
                1e3 * median(buffered), mb / median(buffered));
    std::printf("  %-44s %9.1f ms\n", "buffered: add() itself (the queue file)", 1e3 * median(add));
    std::printf("  %-44s %9.1f ms %8.1f MB/s\n", "buffered: first part to rebuilt", 1e3 * median(transfer),
                mb / median(transfer));
    std::printf("  %-44s %9.1f ms %8.1f MB/s\n", "one record pushed whole over the same link",
                1e3 * median(whole), mb / median(whole));
    std::printf("  per part and acknowledgement: %.2f ms; buffered/whole time: %.2f\n",
                1e3 * median(transfer) / figures.parts, median(transfer) / median(whole));
    const double share = median(whole) / median(buffered);
    std::printf("goal, %s, from add() to the rebuilt record at least %.0f%% of the whole push's speed: %s (%.0f%%)\n",
                title, 100 * GoalShare, share >= GoalShare ? "met" : "NOT met", 100 * share);
}

// Both ends bare links on loopback, the receiver called on the io thread.
bool bareLink(qint64 mib, int repeats, Figures* figures)
{
    QByteArray privateKey;
    QByteArray publicKey;
    if (!VCryptography::GenerateKeyPair(&privateKey, &publicKey)) {
        std::fprintf(stderr, "no RSA: is libqca-qt5-2-plugins installed?\n");
        return false;
    }
    // Outlives the link, whose io thread reports to it.
    Path path;
    path.clock.start();
    LoopbackPeerPair pair(QStringLiteral("alice"), QStringLiteral("bob"));
    if (!pair.open(QString::fromLatin1(Address), privateKey, publicKey)) {
        std::fprintf(stderr, "cannot open the loopback link on %s\n", Address);
        return false;
    }
    IOCommandsTower aliceTower;
    IOCommandsTower bobTower;
    QObject::connect(&bobTower, &IOCommandsTower::signalInputCommandReceived, &bobTower,
                     [&](const QString& id, const QString&) {
                         const qint64 now = path.clock.nsecsElapsed();
                         bobTower.takeInputCommand(id);
                         path.arrival.seen(id, now);
                     },
                     Qt::DirectConnection);
    pair.second->onArrive = [&](const MtkConfig& record) {
        if (record.gv(QStringLiteral("command")) == QLatin1String("Bench:::bulk"))
            path.arrival.seen(record.gv(QStringLiteral("ID")), path.clock.nsecsElapsed());
    };
    pair.first->onSend = [&](const MtkConfig& record) {
        if (record.gv(QStringLiteral("part")) == QLatin1String("0") && path.firstPartNs < 0)
            path.firstPartNs = path.clock.nsecsElapsed();
    };

    auto makeSide = [](const QString& user, IOCommandsTower* tower, const std::shared_ptr<LoopbackPeerEnd>& end) {
        QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
        account->setUserName(user);
        BufferedCommands::Environment environment;
        environment.account = [account] { return account; };
        environment.inputMailbox = tower;
        environment.links = end;
        std::unique_ptr<BufferedCommands> side(new BufferedCommands(environment));
        end->setReceiver(side.get());
        return side;
    };
    std::unique_ptr<BufferedCommands> alice = makeSide(QStringLiteral("alice"), &aliceTower, pair.first);
    std::unique_ptr<BufferedCommands> bob = makeSide(QStringLiteral("bob"), &bobTower, pair.second);
    const QSharedPointer<TcpConnection> link = pair.first->link();
    path.add = [&](const MtkConfig& record) { alice->add(QStringLiteral("bob"), record); };
    path.sending = [&] { return !alice->queues().isEmpty() || alice->isSending(); };
    path.pushWhole = [&](const MtkConfig& record) { link->pushCommand(record); };
    const bool measured = measure(path, mib, repeats, figures);
    pair.first->setReceiver(nullptr);
    pair.second->setReceiver(nullptr);
    return measured;
}

// The hub's sender to a second pool's receiver, over a link the pool's
// routine made; both logged in at the stand-in service.
bool programLink(qint64 mib, int repeats, Figures* figures)
{
    StandinProcess standin;
    if (!startAliceAndBob(standin))
        return false;
    const QString address = standin.address();
    const QSharedPointer<OmbrixAccount> aliceAccount =
        standin.control().storedAccount(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    const QSharedPointer<OmbrixAccount> bobAccount =
        standin.control().storedAccount(QStringLiteral("bob"), QStringLiteral("bob-pw"));
    if (!aliceAccount || !bobAccount)
        return false;
    const quint16 bobPort = quint16(freePort(QHostAddress(address)));
    bobAccount->setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(bobPort));

    MainClass* hub = MainClass::instance();
    hub->setAccount(aliceAccount);
    const QSharedPointer<ConnectionsThread> pool = hub->connectionsThread();
    bool measured = false;
    if (pool->waitForReady(10000)) {
        pool->setLoggedOut(false);
        std::unique_ptr<BufferedPeerPool> bob(new BufferedPeerPool(hub->ioService(), bobAccount));
        const QSharedPointer<TcpConnection> bobMain(
            new TcpConnection(hub->ioService(), pool->getUdpTower()->getStrand()));
        if (!bob->listenOn(address) || !bobMain->connectToHost(address, QStringLiteral("2004"), standin.serverKey())
            || !VServerCommands::Login(QStringLiteral("bob"), QStringLiteral("bob-pw"), bobMain)
            || VServerCommands::SendHostInformation(address + QLatin1Char(','), bobPort, bobMain).isEmpty()) {
            std::fprintf(stderr, "bob's pool cannot take links on %s\n", qPrintable(address));
        } else {
            Path path;
            path.clock.start();
            IOCommandsTower* bobTower = &bob->tower;
            const QMetaObject::Connection arrivals = QObject::connect(
                bobTower, &IOCommandsTower::signalInputCommandReceived, bobTower,
                [&](const QString& id, const QString&) {
                    const qint64 now = path.clock.nsecsElapsed();
                    bobTower->takeInputCommand(id);
                    path.arrival.seen(id, now);
                },
                Qt::DirectConnection);
            // Nothing but the parts leaves alice's mailbox while a buffered record travels.
            const QMetaObject::Connection parts = QObject::connect(
                hub->commandTower(), &IOCommandsTower::signalOutputCommandReceived, hub->commandTower(),
                [&] {
                    if (path.firstPartNs < 0)
                        path.firstPartNs = path.clock.nsecsElapsed();
                },
                Qt::DirectConnection);
            BufferedCommands* alice = hub->bufferedCommands();
            path.add = [&](const MtkConfig& record) { alice->add(QStringLiteral("bob"), record); };
            path.sending = [&] { return !alice->queues().isEmpty() || alice->isSending(); };
            // The link the sender has made by then, as the host sends on it.
            path.pushWhole = [&](const MtkConfig& record) {
                MtkConfig whole = record;
                whole.SetValue(QStringLiteral("binary"), true);
                hub->commandTower()->putOutputCommand(whole, QStringLiteral("bob"), false,
                                                      pool->getOrCreateConnection(QStringLiteral("bob"), false, false));
            };
            measured = measure(path, mib, repeats, figures);
            alice->stop();
            QObject::disconnect(arrivals);
            QObject::disconnect(parts);
        }
        bobMain->disconnectFromHost();
    }
    hub->shutdown();
    standin.stop();
    return measured;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    QCA::Initializer qca;
    QApplication app(argc, argv);
    const qint64 mib = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    const int repeats = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 5;

    Figures bare;
    if (!bareLink(mib, repeats, &bare))
        return 1;
    Figures program;
    if (!programLink(mib, repeats, &program))
        return 1;
    std::printf("loopback; both links in the same run\n");
    report("a bare link", bare);
    report("the program's link", program);
    std::printf("the program's buffered record, from add() on, at %.0f%% of the bare link's whole push's speed\n",
                100 * median(wholeOf(bare)) / median(bufferedOf(program)));
    return 0;
}
