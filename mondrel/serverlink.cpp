/*
 * Routes the library's requests to the service: over a given link, over the remembered login link,
 * or over a short-lived OwnLink to the directory whose address and pinned key come from PSettings.
 * On first use of a directory, fetchDirectoryKey opens a plain socket, sends a random nonce, keeps
 * the signed proof, asks for the key with a getDirectoryKey record and accepts the key only if the
 * proof verifies against it; directoryKey then pins it. Blocking requests are refused on io
 * threads, and name look-ups run on a detached thread so a time limit can be kept. OwnLink owns an
 * io thread and strand on which its TcpConnection runs.
 */
#include "serverlink.h"

#include "ioservicethread.h"
#include "mondreltimeouts.h"
#include "mondrelwaits.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "serverprotocol.h"
#include "tcpconnection.h"
#include "tcplink.h"
#include "vcryptography.h"
#include "vservercommands.h"

#include <boost/asio/detail/thread_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <QDeadlineTimer>
#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QWeakPointer>
#include <QtEndian>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Settings keys: the pinned key in PEM, the address it was pinned for, and the directory's
// address.
const QString KeySetting = QStringLiteral("mainserverkey");
const QString KeyAddressSetting = QStringLiteral("mainserverkeyaddress");
const QString AddressSetting = QStringLiteral("mainserverip");
// The directory's answer is a key; anything much bigger is not.
constexpr int MaxKeyFetchFrame = 64 * 1024;

QMutex& loginLinkMutex()
{
    static QMutex mutex;
    return mutex;
}

// Held weakly, so remembering the login link never keeps a closed connection alive; loginLinkMutex
// guards this slot.
QWeakPointer<MondrelConnection>& loginLinkSlot()
{
    static QWeakPointer<MondrelConnection> link;
    return link;
}

// Clamped at 0 once the deadline has passed, since Qt's socket waits read a negative time as no
// limit at all.
int remainingMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// A big-endian 32-bit length that counts the type byte and the payload, then the type, then the
// payload; a 3-byte payload gives length 4 and 8 bytes in all.
QByteArray frame(quint8 type, const QByteArray& payload)
{
    QByteArray out(5, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size() + 1), out.data());
    out[4] = static_cast<char>(type);
    return out + payload;
}

// Reads the next frame that is not a heart-beat; false on time-out or bad
// bytes. What follows the frame stays in buffer for the next call.
bool readFrame(QTcpSocket& socket, QByteArray& buffer, const QDeadlineTimer& deadline, quint8* type,
               QByteArray* payload)
{
    for (;;) {
        while (buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            // The length includes the type byte, so 0 cannot occur, and a frame over
            // MaxKeyFetchFrame is refused before any wait for its bytes.
            if (length == 0 || length > static_cast<quint32>(MaxKeyFetchFrame))
                return false;
            // The frame is not complete yet: leave the loop and wait for more bytes.
            if (static_cast<quint32>(buffer.size()) < 4 + length)
                break;
            *type = static_cast<quint8>(buffer.at(4));
            *payload = buffer.mid(5, static_cast<int>(length) - 1);
            // Removes the 4-byte header and the frame, leaving later bytes at the front for the
            // next frame.
            buffer.remove(0, static_cast<int>(length) + 4);
            // Heart-beats and their replies are dropped and the loop moves to the next frame.
            if (*type != TcpLink::HeartBeatFrame && *type != TcpLink::HeartBeatReplyFrame)
                return true;
        }
        if (!MondrelWaits::waitForSocket(socket, deadline, &QAbstractSocket::waitForReadyRead))
            return false;
        // Reads no more than fills the buffer to MaxKeyFetchFrame + 8 bytes, so one maximal frame
        // with its header always fits.
        buffer += socket.read(MaxKeyFetchFrame + 8 - buffer.size());
    }
}

// The first use of a directory: its key comes over a link of its own whose
// key check is made against the key it then hands out. It speaks the link's
// frames directly, since a TcpConnection only opens against a known key.
QByteArray fetchDirectoryKey(const QString& address)
{
    const MondrelTimeouts timeouts = MondrelTimeouts::get();
    // One deadline covers resolving, connecting, the key check and the reply together.
    const QDeadlineTimer deadline(timeouts.connect + timeouts.request);
    const QHostAddress host = ServerLink::resolve(address, remainingMs(deadline));
    if (host.isNull()) {
        qDebug() << "ServerLink: cannot resolve directory" << address;
        return QByteArray();
    }
    QTcpSocket socket;
    // DirectoryPort is a C string and is turned into a port number here.
    socket.connectToHost(host, QByteArray(ServerLink::DirectoryPort).toUShort());
    if (!socket.waitForConnected(remainingMs(deadline))) {
        qDebug() << "ServerLink: directory" << address << "unreachable:" << socket.errorString();
        return QByteArray();
    }
    // A fresh nonce ties the directory's proof to this exchange; without one there is nothing to
    // check against and the fetch fails.
    const QByteArray nonce = VCryptography::GenerateRandom();
    if (nonce.isEmpty())
        return QByteArray();
    // The directory answers the nonce with a KeyProofFrame; its payload is kept in proof until the
    // key arrives to check it with.
    socket.write(frame(TcpLink::KeyNonceFrame, nonce));
    QByteArray buffer;
    quint8 type = 0;
    QByteArray proof;
    if (!readFrame(socket, buffer, deadline, &type, &proof) || type != TcpLink::KeyProofFrame) {
        qDebug() << "ServerLink: directory" << address << "did not answer the key check";
        return QByteArray();
    }
    const MtkConfig request = ServerProtocol::request(QStringLiteral("getDirectoryKey"));
    socket.write(frame(TcpLink::RecordFrame, request.SerializeConfigBinary()));
    QByteArray payload;
    MtkConfig reply;
    // Records whose ID differs from the request's are read and dropped until the reply to this
    // request comes or the deadline passes.
    while (reply.gv(QStringLiteral("ID")) != request.gv(QStringLiteral("ID"))) {
        if (!readFrame(socket, buffer, deadline, &type, &payload) || type != TcpLink::RecordFrame
            || !reply.DeserializeConfigBinary(payload)) {
            qDebug() << "ServerLink: directory" << address << "did not hand out its key";
            return QByteArray();
        }
    }
    socket.abort();
    const QByteArray key = reply.GetValue(QStringLiteral("key"));
    // The key is accepted only if the reply reports success and proof is a signature by that same
    // key over keyCheckMessage(nonce).
    if (!reply.checkResult() || !VCryptography::VerifyMessageRSASHA(key, TcpLink::keyCheckMessage(nonce), proof)) {
        qDebug() << "ServerLink: directory" << address << "presented a key it does not hold";
        return QByteArray();
    }
    return key;
}

} // namespace

const char* const ServerLink::DirectoryPort = "2004";

QHostAddress ServerLink::resolve(const QString& host, int ms)
{
    // A literal address needs no look-up and is returned at once.
    const QHostAddress literal(host);
    if (!literal.isNull())
        return literal;
    // A blocking look-up ignores any time limit, so it runs on a thread of
    // its own that is left to finish alone when the limit passes.
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        QHostAddress address;
    };
    // Shared ownership keeps the state alive for the detached thread even after this call has
    // returned.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        QHostAddress found;
        const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
        // Only the first address found is used; none leaves found null.
        if (!addresses.isEmpty())
            found = addresses.first();
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->address = found;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // Waits until the thread reports or ms passes; a negative ms waits not at all.
    MondrelWaits::waitUntil(lookup->done, lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, ms)),
                            [&] { return lookup->finished; });
    // After a time-out the thread's later result is ignored and a null address returned.
    return lookup->finished ? lookup->address : QHostAddress();
}

bool ServerLink::refuseOnIoThread(const char* what)
{
    // Set while any io_context runs handlers on this thread.
    if (boost::asio::detail::thread_context::thread_call_stack::top() == nullptr)
        return false;
    qDebug() << what << "refused on an io thread: it would block the links it serves";
    return true;
}

MtkConfig ServerLink::ask(MondrelConnection* link, const MtkConfig& request, int ms)
{
    // Nothing is sent over a null or disconnected link.
    if (!link || !link->isConnected())
        return MtkConfig();
    const QString id = request.gv(QStringLiteral("ID"));
    // Any ms below 0 picks the configured request time-out.
    const MtkConfig reply = link->sendCommand(request, ms < 0 ? MondrelTimeouts::get().request : ms);
    // A reply carrying another ID is treated as no reply.
    if (reply.isEmpty() || reply.gv(QStringLiteral("ID")) != id)
        return MtkConfig();
    return reply;
}

bool ServerLink::askOk(MondrelConnection* link, const MtkConfig& request, int ms)
{
    return ask(link, request, ms).checkResult();
}

void ServerLink::rememberLoginLink(const ConnectionArg& link)
{
    // Only a shared pointer can be held weakly; a link given without one is not remembered.
    const QSharedPointer<MondrelConnection> shared = link.shared();
    if (!shared)
        return;
    QMutexLocker locker(&loginLinkMutex());
    loginLinkSlot() = shared;
}

QSharedPointer<MondrelConnection> ServerLink::loginLink()
{
    QSharedPointer<MondrelConnection> link;
    {
        QMutexLocker locker(&loginLinkMutex());
        // The strong reference is taken under the lock; the connection check runs after it is
        // released.
        link = loginLinkSlot().toStrongRef();
    }
    // A link that is no longer connected is reported as none.
    if (link && !link->isConnected())
        link.reset();
    return link;
}

MtkConfig ServerLink::askService(const MtkConfig& request)
{
    // On an io thread, waiting here could block the thread that has to deliver the reply.
    if (refuseOnIoThread("a request to the service"))
        return MtkConfig();
    if (const QSharedPointer<MondrelConnection> link = loginLink()) {
        const MtkConfig reply = ask(link.data(), request);
        // A link that died meanwhile is no answer; the directory may still be.
        if (!reply.isEmpty() || link->isConnected())
            return reply;
    }
    // Fallback: a fresh link to the directory opened against the pinned key, closed when own goes
    // out of scope.
    const QByteArray key = directoryKey();
    if (key.isEmpty())
        return MtkConfig();
    OwnLink own;
    if (!own.open(directoryAddress(), QLatin1String(DirectoryPort), key))
        return MtkConfig();
    return ask(own.link(), request);
}

MtkConfig ServerLink::askAsOwnUser(const MtkConfig& request)
{
    const QSharedPointer<MondrelConnection> link = loginLink();
    if (!link) {
        // Requests acting for the own user never fall back to the directory.
        qDebug() << "ServerLink:" << request.gv(QStringLiteral("command")) << "needs a logged-in link";
        return MtkConfig();
    }
    return ask(link.data(), request);
}

QString ServerLink::directoryAddress()
{
    return PSettings::GetValue(AddressSetting).toString().trimmed();
}

QByteArray ServerLink::directoryKey()
{
    // One static mutex shared by all callers, held across the check and the fetch.
    static QMutex fetching;
    const QString address = directoryAddress();
    if (address.isEmpty())
        return QByteArray();
    // One first use at a time, so concurrent callers pin the same key.
    QMutexLocker locker(&fetching);
    const QByteArray pinned = PSettings::GetValue(KeySetting).toString().toLatin1();
    const QString pinnedFor = PSettings::GetValue(KeyAddressSetting).toString();
    // A pin with no recorded address is accepted for any address; one recorded for another address
    // leads to a fresh fetch.
    if (!pinned.isEmpty() && (pinnedFor.isEmpty() || pinnedFor == address))
        return pinned;
    const QByteArray key = fetchDirectoryKey(address);
    if (key.isEmpty())
        return QByteArray();
    qDebug() << "ServerLink: pinned the key of directory" << address;
    // Key and address are stored together, so the pin stays tied to this address.
    PSettings::SetValue(KeySetting, QString::fromLatin1(key));
    PSettings::SetValue(KeyAddressSetting, address);
    return key;
}

struct OwnLink::Io
{
    IoServiceThread thread;
    // The strand keeps the connection's handlers in order on the io thread.
    boost::asio::io_context::strand strand{thread.io()};
};

// m_io is declared before m_link, so the io thread and strand exist before the connection is built
// on them.
OwnLink::OwnLink()
    : m_io(new Io)
    , m_link(new TcpConnection(m_io->thread.io(), m_io->strand))
{
}

OwnLink::~OwnLink()
{
    // The link before the thread whose services its socket belongs to.
    m_link.reset();
    // Stopping the thread ends its io_context; m_io itself is destroyed after m_link, by member
    // order.
    m_io->thread.stop();
}

bool OwnLink::open(const QString& address, const QString& port, const QByteArray& key)
{
    // No connection attempt is made without an address and a key.
    if (address.isEmpty() || key.isEmpty())
        return false;
    return m_link->connectToHost(address, port, key);
}

bool OwnLink::signIn(const QSharedPointer<OmbrixAccount>& account)
{
    return signIn(m_link.get(), account);
}

bool OwnLink::signIn(MondrelConnection* link, const QSharedPointer<OmbrixAccount>& account)
{
    if (!link || !account)
        return false;
    const QByteArray privateKey = account->getPrivateKey();
    const QString user = account->getUserName();
    // Without a private key and a user name there is nothing to sign or to verify.
    if (privateKey.isEmpty() || user.isEmpty())
        return false;
    const QByteArray challenge = VServerCommands::GetAuthenticationString(link);
    // The other end chooses these bytes. Only a challenge of our own kind is
    // signed, so our signature never covers a text another check relies on.
    if (challenge.size() != VCryptography::ChallengeSize) {
        qDebug() << "OwnLink: a challenge of" << challenge.size() << "bytes is not signed";
        return false;
    }
    // Signs the exact challenge bytes; an empty signature means signing failed.
    const QByteArray signature = VCryptography::SignMessageRSASHA(privateKey, challenge);
    // VerifyUser sends the user and signature over the same link that issued the challenge.
    return !signature.isEmpty() && VServerCommands::VerifyUser(user, signature, link);
}
