// Record round trip and one-way throughput over a TcpConnection on loopback,
// each beside a raw Asio socket doing the same with length-prefixed messages
// of the same bytes, in the same run. Run by hand:
//   bench_tcplink [rounds] [records] [repeats]

#include "ioservicethread.h"
#include "mtkconfig.h"
#include "tcpacceptor.h"
#include "tcpconnection.h"
#include "udptower.h"
#include "vcryptography.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtCrypto>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace asio = boost::asio;
using boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// One fixed loopback address for every server in the run; each server gets a port the system
// picks.
const char Address[] = "127.0.0.233";
// 64 KiB of data per record in the one-way runs, on both the link and the raw side.
constexpr int PayloadSize = 64 * 1024;
// Records in flight at most in the one-way runs (the link's pushCommand does not wait).
constexpr int Window = 256;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The raw side: length-prefixed messages, echoed or counted, on the io thread.
class RawSession : public std::enable_shared_from_this<RawSession>
{
public:
    // The session owns the accepted socket. Every pending handler holds a shared_ptr to it, so it
    // lives while a read or write is outstanding and ends once an error stops the chain.
    RawSession(tcp::socket socket, bool echo, std::atomic<qint64>* received)
        : m_socket(std::move(socket))
        , m_echo(echo)
        , m_received(received)
    {
    }

    void start() { readHeader(); }

private:
    // Reads a 4-byte big-endian length, then exactly that many bytes, and adds the body size to
    // the shared counter. In echo mode the next header is read only after the reply's write
    // completes. That is why m_header and m_body can be reused for the reply without being
    // overwritten.
    void readHeader()
    {
        auto self = shared_from_this();
        asio::async_read(m_socket, asio::buffer(m_header), [self](const boost::system::error_code& ec, std::size_t) {
            if (ec)
                return;
            self->m_body.resize(qFromBigEndian<quint32>(self->m_header));
            asio::async_read(self->m_socket, asio::buffer(self->m_body),
                             [self](const boost::system::error_code& ec, std::size_t) {
                                 if (ec)
                                     return;
                                 self->m_received->fetch_add(static_cast<qint64>(self->m_body.size()));
                                 if (!self->m_echo) {
                                     self->readHeader();
                                     return;
                                 }
                                 const std::vector<asio::const_buffer> reply{asio::buffer(self->m_header),
                                                                             asio::buffer(self->m_body)};
                                 asio::async_write(self->m_socket, reply,
                                                   [self](const boost::system::error_code& ec, std::size_t) {
                                                       if (!ec)
                                                           self->readHeader();
                                                   });
                             });
        });
    }

    tcp::socket m_socket;
    bool m_echo;
    std::atomic<qint64>* m_received;
    char m_header[4];
    std::vector<char> m_body;
};

// Sessions hold a pointer to received, so the server must outlive them. main stops the io thread
// before its servers are destroyed.
class RawServer
{
public:
    RawServer(asio::io_context& io, bool echo)
        : m_acceptor(io, tcp::endpoint(asio::ip::make_address(Address), 0))
        , m_echo(echo)
    {
        acceptNext();
    }

    ~RawServer()
    {
        boost::system::error_code ignored;
        // The error-code overload of close is used, so closing cannot throw from the destructor.
        m_acceptor.close(ignored);
    }

    // Port 0 was requested, so the real port is read from the bound endpoint.
    quint16 port() const { return m_acceptor.local_endpoint().port(); }
    std::atomic<qint64> received{0};

private:
    void acceptNext()
    {
        m_acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
            if (ec)
                return;
            socket.set_option(tcp::no_delay(true));
            // Nagle is turned off on both ends of the raw side, so small echoes are not held back.
            std::make_shared<RawSession>(std::move(socket), m_echo, &received)->start();
            acceptNext();
        });
    }

    tcp::acceptor m_acceptor;
    bool m_echo;
};

// Example: a 300-byte message becomes 00 00 01 2C followed by the 300 bytes, 304 bytes in all.
QByteArray lengthPrefixed(const QByteArray& bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), out.data());
    return out + bytes;
}

struct Result
{
    double seconds;
    int records;
    qint64 bytes;
};

// The ratio is the link's rate over raw Asio's. Example: 40000 against 80000 records/s prints
// 0.50, meaning the link is half as fast.
void print(const char* what, const Result& link, const Result& raw)
{
    const double linkRate = link.records / link.seconds;
    const double rawRate = raw.records / raw.seconds;
    std::printf("%-28s TcpConnection %10.0f records/s %8.1f MB/s | raw Asio %10.0f records/s %8.1f MB/s | ratio %.2f\n",
                what, linkRate, link.bytes / link.seconds / 1e6, rawRate, raw.bytes / raw.seconds / 1e6,
                linkRate / rawRate);
}

// ------------------------------------------------------------------ TcpConnection side

struct LinkServer
{
    // The handler runs on the io thread, and the record handler is a DirectConnection, so records
    // are served there. The link is appended under the mutex because that thread is not the bench
    // thread. Holding it in links keeps each accepted link owned until the server is destroyed.
    LinkServer(IoServiceThread& io, UdpTower& tower, const QByteArray& privateKey, const QByteArray& publicKey)
        : acceptor(io.io(), tower.getStrand())
    {
        acceptor.setKeys(privateKey, publicKey);
        acceptor.setHandler([this](const QSharedPointer<TcpConnection>& link) {
            TcpConnection* raw = link.data();
            // Served on the io thread, as an accepting routine with a direct slot would.
            QObject::connect(raw, &MondrelConnection::signalCommandReceived, raw,
                             [this, raw](const QString& id, const QString& command) {
                                 const MtkConfig record = raw->getCommand(id, 0);
                                 if (command == QLatin1String("echo"))
                                     raw->pushCommand(record);
                                 else
                                     received.fetch_add(record.GetValue(QStringLiteral("data")).size());
                             },
                             Qt::DirectConnection);
            QMutexLocker locker(&lock);
            links.append(link);
        });
        acceptor.listen(QString::fromLatin1(Address), 0);
    }

    TcpAcceptor acceptor;
    QMutex lock;
    QList<QSharedPointer<TcpConnection>> links;
    std::atomic<qint64> received{0};
};

// A new id on every round trip, so each record is distinct. The byte count is the serialized size
// plus 60 per record, times the round trips that finished.
Result linkRoundTrips(TcpConnection& link, int rounds)
{
    MtkConfig record;
    record.sv(QStringLiteral("command"), QStringLiteral("echo"));
    record.SetValue(QStringLiteral("data"), QByteArray(100, 'r'));
    const qint64 size = record.SerializeConfigBinary().size() + 60;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        record.SetID();
        if (link.sendCommand(record, 10000).size() == 0) {
            std::fprintf(stderr, "round trip %d failed\n", i);
            return Result{seconds(start), i, i * size};
        }
    }
    return Result{seconds(start), rounds, rounds * size};
}

// One record with a single id is pushed over and over. The window is counted in bytes: at most 256
// × 64 KiB = 16 MiB sent and not yet counted by the server. Example: at i = 300 with 40 records
// counted, 300 − 40 = 260 ≥ 256, so the loop yields. The final wait ends when every byte is
// counted or the link drops.
Result linkOneWay(TcpConnection& link, LinkServer& server, int records)
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("bulk"));
    record.SetValue(QStringLiteral("data"), QByteArray(PayloadSize, 'b'));
    server.received = 0;
    const qint64 total = static_cast<qint64>(records) * PayloadSize;
    const auto start = Clock::now();
    for (int i = 0; i < records; ++i) {
        while (static_cast<qint64>(i) * PayloadSize - server.received.load() >= static_cast<qint64>(Window) * PayloadSize)
            QThread::yieldCurrentThread();
        link.pushCommand(record);
    }
    while (server.received.load() < total) {
        if (!link.isConnected()) {
            std::fprintf(stderr, "link closed during the one-way run\n");
            break;
        }
        QThread::yieldCurrentThread();
    }
    return Result{seconds(start), records, total};
}

// ------------------------------------------------------------------ raw side

Result rawRoundTrips(asio::io_context& io, quint16 port, const QByteArray& message, int rounds)
{
    // Runs on the bench thread with blocking calls; clientIo only supplies the context for the
    // socket. Each write is followed by a read of exactly the framed length, because the echo
    // returns header and body unchanged.
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(Address), port));
    socket.set_option(tcp::no_delay(true));
    const QByteArray framed = lengthPrefixed(message);
    QByteArray reply(framed.size(), '\0');
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        asio::write(socket, asio::buffer(framed.constData(), framed.size()));
        asio::read(socket, asio::buffer(reply.data(), reply.size()));
    }
    return Result{seconds(start), rounds, rounds * static_cast<qint64>(framed.size())};
}

// There is no window here: a blocking write waits on its own once the socket's send buffer is
// full. The server counts only body bytes, so the wait target is records × message size, with no
// headers.
Result rawOneWay(asio::io_context& io, RawServer& server, quint16 port, const QByteArray& message, int records)
{
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address(Address), port));
    socket.set_option(tcp::no_delay(true));
    const QByteArray framed = lengthPrefixed(message);
    server.received = 0;
    const qint64 total = static_cast<qint64>(records) * message.size();
    const auto start = Clock::now();
    for (int i = 0; i < records; ++i)
        asio::write(socket, asio::buffer(framed.constData(), framed.size()));
    while (server.received.load() < total)
        QThread::yieldCurrentThread();
    return Result{seconds(start), records, static_cast<qint64>(records) * PayloadSize};
}

// Sorted by records per second, ascending; index size / 2 is the middle run. With 5 runs that is
// the third. With an even count it is the faster of the two middle runs. runs is never empty,
// because repeats is at least 1.
Result median(std::vector<Result> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.records / a.seconds < b.records / b.seconds; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCA::Initializer qca;
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const int records = argc > 2 ? QByteArray(argv[2]).toInt() : 4096;
    // Only repeats is clamped to at least 1; rounds and records are used as parsed.
    const int repeats = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 5;

    QByteArray privateKey;
    QByteArray publicKey;
    if (!VCryptography::GenerateKeyPair(&privateKey, &publicKey)) {
        std::fprintf(stderr, "no RSA: is libqca-qt5-2-plugins installed?\n");
        return 1;
    }

    // io runs the link, its acceptor and both raw servers. clientIo gives the raw clients a
    // context of their own, apart from the servers' io thread.
    IoServiceThread io;
    IoServiceThread clientIo; // owns the raw clients' sockets; they block on the bench thread
    UdpTower tower(io.io());
    std::vector<Result> linkRound, linkBulk, rawRound, rawBulk;
    {
        LinkServer server(io, tower, privateKey, publicKey);
        auto link = std::make_unique<TcpConnection>(io.io(), tower.getStrand());
        if (!link->connectToHost(QString::fromLatin1(Address), QString::number(server.acceptor.serverPort()), publicKey)) {
            std::fprintf(stderr, "cannot connect the link\n");
            return 1;
        }
        // One raw server echoes, for the round trips; the other only counts, for the one-way runs.
        RawServer echoServer(io.io(), true);
        RawServer countServer(io.io(), false);

        // These records are serialized to give the raw side the same bytes the link carries, with
        // a 100-byte payload for echoes and 64 KiB for bulk.
        MtkConfig echo;
        echo.SetID();
        echo.sv(QStringLiteral("command"), QStringLiteral("echo"));
        echo.SetValue(QStringLiteral("data"), QByteArray(100, 'r'));
        MtkConfig bulk;
        bulk.SetID();
        bulk.sv(QStringLiteral("command"), QStringLiteral("bulk"));
        bulk.SetValue(QStringLiteral("data"), QByteArray(PayloadSize, 'b'));

        // Warm-up, then link and raw runs in turns, so both see the same machine.
        linkRoundTrips(*link, rounds / 10);
        // Warm-up uses a tenth of the round trips and an eighth of the records on each side, not
        // recorded.
        rawRoundTrips(clientIo.io(), echoServer.port(), echo.SerializeConfigBinary(), rounds / 10);
        linkOneWay(*link, server, records / 8);
        rawOneWay(clientIo.io(), countServer, countServer.port(), bulk.SerializeConfigBinary(), records / 8);
        // Within each repeat the link and raw runs alternate, so each pair of runs sees the same
        // state of the machine.
        for (int i = 0; i < repeats; ++i) {
            linkRound.push_back(linkRoundTrips(*link, rounds));
            rawRound.push_back(rawRoundTrips(clientIo.io(), echoServer.port(), echo.SerializeConfigBinary(), rounds));
            linkBulk.push_back(linkOneWay(*link, server, records));
            rawBulk.push_back(
                rawOneWay(clientIo.io(), countServer, countServer.port(), bulk.SerializeConfigBinary(), records));
        }
        // Inside this scope the link goes first, then the acceptor is closed, then io is stopped.
        // Only after that does leaving the scope destroy the servers.
        link.reset();
        server.acceptor.close();
        // Stopped before the raw servers go, so no handler runs against them.
        io.stop();
    }

    std::printf("loopback %s; medians of %d runs each, link and raw in turns\n", Address, repeats);
    std::printf("%d round trips of a small record; %d one-way records of %d KiB (at most %d in flight on the link)\n",
                rounds, records, PayloadSize / 1024, Window);
    const Result lr = median(linkRound);
    const Result rr = median(rawRound);
    print("round trip", lr, rr);
    print("one-way, 64 KiB records", median(linkBulk), median(rawBulk));
    // Latency is taken from each side's median round-trip run: seconds per round trip, in
    // microseconds.
    std::printf("round trip latency: TcpConnection %.1f us, raw %.1f us\n", 1e6 * lr.seconds / lr.records,
                1e6 * rr.seconds / rr.records);
    return 0;
}
