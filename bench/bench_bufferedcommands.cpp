// A 10 MiB buffered record from one BufferedCommands to another over a TCP
// link on loopback (65536-byte parts, each acknowledged, then reassembled),
// beside the same record pushed whole over the same link, in the same run;
// then whether the goal is met. The accepting end takes the sender's
// sign-in first, as the program does, so whole records of any size pass.
// Run by hand:
//   bench_bufferedcommands [MiB] [repeats]

#include "bufferedcommands.h"
#include "iocommandstower.h"
#include "loopbackpeerlinks.h"
#include "ombrixaccount.h"
#include "vcryptography.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <QtCrypto>

#include <algorithm>
#include <atomic>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qInstallMessageHandler(quiet);
    QCA::Initializer qca;
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    const int repeats = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 5;

    QByteArray privateKey;
    QByteArray publicKey;
    if (!VCryptography::GenerateKeyPair(&privateKey, &publicKey)) {
        std::fprintf(stderr, "no RSA: is libqca-qt5-2-plugins installed?\n");
        return 1;
    }
    std::vector<Run> runs;
    qint64 recordBytes = 0;
    int parts = 0;
    {
        LoopbackPeerPair pair(QStringLiteral("alice"), QStringLiteral("bob"));
        if (!pair.open(QString::fromLatin1(Address), privateKey, publicKey)) {
            std::fprintf(stderr, "cannot open the loopback link on %s\n", Address);
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        Arrival arrival;
        std::atomic<qint64> firstPartNs{-1};

        IOCommandsTower aliceTower;
        IOCommandsTower bobTower;
        QObject::connect(&bobTower, &IOCommandsTower::signalInputCommandReceived, &bobTower,
                         [&](const QString& id, const QString&) {
                             const qint64 now = clock.nsecsElapsed();
                             bobTower.takeInputCommand(id);
                             arrival.seen(id, now);
                         },
                         Qt::DirectConnection);
        pair.second->onArrive = [&](const MtkConfig& record) {
            if (record.gv(QStringLiteral("command")) == QLatin1String("Bench:::bulk"))
                arrival.seen(record.gv(QStringLiteral("ID")), clock.nsecsElapsed());
        };
        pair.first->onSend = [&](const MtkConfig& record) {
            if (record.gv(QStringLiteral("part")) == QLatin1String("0") && firstPartNs < 0)
                firstPartNs = clock.nsecsElapsed();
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

        // A warm-up of each kind, then both in turns, so both see the same machine.
        for (int i = -1; i < repeats; ++i) {
            MtkConfig record = recordOf(mib * 1024 * 1024);
            recordBytes = record.SerializeConfigBinary().size();
            parts = static_cast<int>((recordBytes - 1) / BufferedCommands::PartSize + 1);

            firstPartNs = -1;
            arrival.expect(record.gv(QStringLiteral("ID")));
            const qint64 start = clock.nsecsElapsed();
            alice->add(QStringLiteral("bob"), record);
            const qint64 added = clock.nsecsElapsed();
            const qint64 rebuilt = arrival.wait();
            if (rebuilt < 0) {
                std::fprintf(stderr, "the buffered record did not arrive\n");
                return 1;
            }
            // Its removal from the queue file is part of the sender's work.
            while (!alice->queues().isEmpty() || alice->isSending())
                QThread::msleep(1);

            record.SetID();
            arrival.expect(record.gv(QStringLiteral("ID")));
            const qint64 pushed = clock.nsecsElapsed();
            link->pushCommand(record);
            const qint64 whole = arrival.wait();
            if (whole < 0) {
                std::fprintf(stderr, "the whole record did not arrive\n");
                return 1;
            }
            if (i >= 0)
                runs.push_back(Run{(added - start) / 1e9, (rebuilt - start) / 1e9, (rebuilt - firstPartNs) / 1e9, (whole - pushed) / 1e9});
        }
        pair.first->setReceiver(nullptr);
        pair.second->setReceiver(nullptr);
        alice.reset();
        bob.reset();
    }

    std::vector<double> add, buffered, transfer, whole;
    for (const Run& run : runs) {
        add.push_back(run.add);
        buffered.push_back(run.buffered);
        transfer.push_back(run.transfer);
        whole.push_back(run.whole);
    }
    const double mb = recordBytes / 1e6;
    std::printf("loopback %s; a record of %lld bytes (%d parts of 64 KiB); medians of %d runs, kinds in turns\n",
                Address, static_cast<long long>(recordBytes), parts, repeats);
    std::printf("%-44s %9.1f ms %8.1f MB/s\n", "buffered: add() to rebuilt (with the file)", 1e3 * median(buffered),
                mb / median(buffered));
    std::printf("%-44s %9.1f ms\n", "buffered: add() itself (the queue file)", 1e3 * median(add));
    std::printf("%-44s %9.1f ms %8.1f MB/s\n", "buffered: first part to rebuilt", 1e3 * median(transfer),
                mb / median(transfer));
    std::printf("%-44s %9.1f ms %8.1f MB/s\n", "one record pushed whole over the same link", 1e3 * median(whole),
                mb / median(whole));
    std::printf("per part and acknowledgement: %.2f ms; buffered/whole time: %.2f\n",
                1e3 * median(transfer) / parts, median(transfer) / median(whole));
    const double share = median(whole) / median(buffered);
    std::printf("goal, from add() to the rebuilt record at least %.0f%% of the whole push's speed: %s (%.0f%%)\n",
                100 * GoalShare, share >= GoalShare ? "met" : "NOT met", 100 * share);
    return 0;
}
