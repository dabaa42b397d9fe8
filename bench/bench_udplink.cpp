// Small-record round trips and large-record echoes over a UdpConnection on
// loopback, through a meeting point's relay, with and without datagrams lost
// on purpose. Run by hand:
//   bench_udplink [rounds] [repeats]

#include "ioservicethread.h"
#include "mtkconfig.h"
#include "udpconnection.h"
#include "udpmeetingpoint.h"
#include "udptower.h"
#include "vcryptography.h"

#include <QCoreApplication>
#include <QUuid>
#include <QtCrypto>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// An address apart from the TCP benchmark's, used by the meeting point and by both ends of each
// link.
const char Address[] = "127.0.0.234";

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Answers "echo" with the record itself, on the io thread.
void serveEcho(UdpConnection* link)
{
    // A DirectConnection, so the reply is sent on the thread that emits. Records with any other
    // command are taken and not answered.
    QObject::connect(link, &MondrelConnection::signalCommandReceived, link,
                     [link](const QString& id, const QString& command) {
                         const MtkConfig record = link->getCommand(id, 0);
                         if (command == QLatin1String("echo"))
                             link->pushCommand(record);
                     },
                     Qt::DirectConnection);
}

struct Pair
{
    // opener is built by the bench. acceptor is the connection the meeting point's callback joined
    // to it.
    std::unique_ptr<UdpConnection> opener;
    std::unique_ptr<UdpConnection> acceptor;
};

// Whether each echo came back; the times are meaningless otherwise.
bool echo(UdpConnection& link, const QByteArray& data, double* elapsed)
{
    // Waits up to 120 s for the reply. Success means the reply carries the same data, and elapsed
    // is set whether or not it does.
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("echo"));
    record.SetValue(QStringLiteral("data"), data);
    const auto start = Clock::now();
    const MtkConfig reply = link.sendCommand(record, 120000);
    *elapsed = seconds(start);
    return reply.GetValue(QStringLiteral("data")) == data;
}

} // namespace

int main(int argc, char** argv)
{
    QCA::Initializer qca;
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the clamp raises to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QByteArray privateKey;
    QByteArray publicKey;
    if (!VCryptography::GenerateKeyPair(&privateKey, &publicKey)) {
        std::fprintf(stderr, "no RSA keys\n");
        return 1;
    }
    IoServiceThread io;
    UdpTower tower(io.io());
    std::unique_ptr<UdpConnection> pending;
    std::future<bool> joined;
    // The callback joins the waiting connection to the sender on a std::async thread and returns
    // true at once. pending must be set before the opener connects, and main collects the outcome
    // through joined.
    UdpMeetingPoint meeting([&](const QString&, const QString& sender, const QString& session) {
        UdpConnection* link = pending.get();
        link->setKeys(privateKey, publicKey);
        joined = std::async(std::launch::async, [=] {
            return link->connectToHost(sender, QString::fromLatin1(Address), QStringLiteral("bob"), session);
        });
        return true;
    });
    QString error;
    if (!meeting.start(QString::fromLatin1(Address), 0, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The meeting port is set on UdpConnection as a whole, not per connection, before any link is
    // opened.
    UdpConnection::setMeetingPort(meeting.port());

    int status = 0;
    // Three passes: no loss, 1 in 100 datagrams lost, and 1 in 10. Each pass builds a new pair of
    // connections.
    for (const int dropEvery : {0, 100, 10}) {
        Pair pair;
        pair.opener.reset(new UdpConnection(io.io(), tower.getStrand()));
        pending.reset(new UdpConnection(io.io(), tower.getStrand()));
        serveEcho(pending.get());
        const bool opened = pair.opener->connectToHost(QUuid::createUuid().toString(), QString::fromLatin1(Address),
                                                       QStringLiteral("alice"), QStringLiteral("bob"), publicKey,
                                                       false);
        // Both ends must report success. joined.get() blocks until the accepting side's connect
        // finishes.
        if (!opened || !joined.get()) {
            std::fprintf(stderr, "no link\n");
            return 1;
        }
        pair.acceptor = std::move(pending);
        // Loss is turned on only once the link is up, so it never touches opening the link.
        pair.opener->setDropEveryNthDatagram(dropEvery);
        pair.acceptor->setDropEveryNthDatagram(dropEvery);
        const QString loss = dropEvery ? QStringLiteral("1 in %1 lost").arg(dropEvery) : QStringLiteral("no loss");

        // The 100-byte round trips run only in the no-loss pass. The rate is rounds over the sum
        // of their times.
        if (dropEvery == 0) {
            double total = 0;
            for (int i = 0; i < rounds; ++i) {
                double one = 0;
                if (!echo(*pair.opener, QByteArray(100, 'r'), &one)) {
                    std::fprintf(stderr, "round trip %d failed\n", i);
                    status = 1;
                    break;
                }
                total += one;
            }
            std::printf("%-14s 100-byte round trips      %8.0f /s\n", qPrintable(loss), rounds / total);
        }
        // Example: a 1 MiB echo with a 0.5 s median gives 2 × 1048576 / 0.5 / 1e6 ≈ 4.2 MB/s.
        for (const int size : {64 * 1024, 1024 * 1024, 8 * 1024 * 1024}) {
            std::vector<double> times;
            for (int r = 0; r < repeats; ++r) {
                double one = 0;
                if (!echo(*pair.opener, QByteArray(size, 'd'), &one)) {
                    std::fprintf(stderr, "echo of %d bytes failed\n", size);
                    status = 1;
                    break;
                }
                times.push_back(one);
            }
            // A failure on the first repeat leaves times empty, so nothing is printed for that
            // size. A later failure still prints the median of the repeats that finished.
            if (times.empty())
                continue;
            std::sort(times.begin(), times.end());
            const double median = times[times.size() / 2];
            // The record crosses twice: there and back.
            std::printf("%-14s %8d-byte echo      %8.3f s median  %8.1f MB/s\n", qPrintable(loss), size, median,
                        2.0 * size / median / 1e6);
        }
    }
    // 1 if any echo failed. Every pass and size still runs after a failure.
    return status;
}
