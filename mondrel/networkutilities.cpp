/*
 * Blocking network helpers: a random GUID string, a probe for the first literal address that
 * accepts TCP on a port, an HTTP form post that reports whether the server answered 200, and
 * sending a record to a server over a link of its own. postFileToUrl builds the raw request itself
 * and hands it to postAndReadStatus, which resolves, connects, writes and reads only the status
 * line, all within one deadline. SendServerCommand first asks the service for the server's public
 * key, then opens a link with that key, optionally signs in, adds an ID when missing and asks.
 * Every public call but GetGuid returns early when ServerLink::refuseOnIoThread says so.
 */
#include "networkutilities.h"

#include "ivhost.h"

#include "mondreltimeouts.h"
#include "mondrelwaits.h"
#include "ombrixaccount.h"
#include "serverlink.h"
#include "serverprotocol.h"
#include "tcpconnection.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace {

// A status line longer than this is not HTTP.
constexpr int MaxStatusLine = 8192;

int remainingMs(const QDeadlineTimer& deadline)
{
    // Never negative, so the socket waits always get a bounded wait; -1 would mean waiting without
    // limit.
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// Writes request and reads the status code, all on a blocking socket within
// the deadline, so no event loop of the caller's is needed. -1 on failure.
int postAndReadStatus(const QUrl& url, const QByteArray& request, const QDeadlineTimer& deadline)
{
    // The look-up spends from the same deadline, so a slow resolve leaves less time for connecting
    // and sending.
    const QHostAddress address = ServerLink::resolve(url.host(), remainingMs(deadline));
    if (address.isNull()) {
        qDebug() << "postFileToUrl: cannot resolve" << url.host();
        return -1;
    }
    const bool secure = url.scheme() == QLatin1String("https");
    std::unique_ptr<QTcpSocket> socket;
    if (secure) {
        auto* ssl = new QSslSocket;
        socket.reset(ssl);
        // The connection goes to the resolved address, but url.host() is given as the peer name so
        // the certificate is checked against the host name; 443 is used when the URL names no
        // port.
        ssl->connectToHostEncrypted(address.toString(), static_cast<quint16>(url.port(443)), url.host());
        if (!ssl->waitForEncrypted(remainingMs(deadline))) {
            qDebug() << "postFileToUrl: no secure connection to" << url.host() << ssl->errorString();
            return -1;
        }
    } else {
        socket.reset(new QTcpSocket);
        socket->connectToHost(address, static_cast<quint16>(url.port(80)));
        if (!socket->waitForConnected(remainingMs(deadline))) {
            qDebug() << "postFileToUrl: cannot connect to" << url.host() << socket->errorString();
            return -1;
        }
    }
    socket->write(request);
    // One wait may send only part of a large request, so it waits again until nothing is left to
    // write or the deadline passes.
    while (socket->bytesToWrite() > 0) {
        if (!MondrelWaits::waitForSocket(*socket, deadline, &QAbstractSocket::waitForBytesWritten)) {
            qDebug() << "postFileToUrl: sending to" << url.host() << "failed or timed out";
            return -1;
        }
    }
    QByteArray line;
    while (!line.contains('\n')) {
        if (socket->bytesAvailable() == 0
            && !MondrelWaits::waitForSocket(*socket, deadline, &QAbstractSocket::waitForReadyRead)) {
            qDebug() << "postFileToUrl: no answer from" << url.host();
            return -1;
        }
        // Reads no more than the room left below MaxStatusLine, e.g. 8000 bytes held allows at
        // most 192 more, so the line never grows past the limit.
        line += socket->read(MaxStatusLine - line.size());
        if (line.size() >= MaxStatusLine && !line.contains('\n')) {
            qDebug() << "postFileToUrl: answer from" << url.host() << "is not HTTP";
            return -1;
        }
    }
    // Only the status line is wanted: headers and body are never read and the connection is
    // dropped at once.
    socket->abort();
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = line.left(line.indexOf('\n')).trimmed().split(' ');
    if (parts.size() < 2 || !parts.at(0).startsWith("HTTP/")) {
        qDebug() << "postFileToUrl: answer from" << url.host() << "is not HTTP";
        return -1;
    }
    bool ok = false;
    const int status = parts.at(1).toInt(&ok);
    // A status that is not a number counts as failure, like every other -1.
    return ok ? status : -1;
}

} // namespace

QString NetworkUtilities::GetGuid()
{
    return QUuid::createUuid().toString();
}

QString NetworkUtilities::getTcpActiveIp(const QString& addresses, const QString& port)
{
    if (ServerLink::refuseOnIoThread("getTcpActiveIp"))
        return QString();
    bool ok = false;
    const quint16 portNumber = port.trimmed().toUShort(&ok);
    // Non-numeric text, a value above 65535 and port 0 all give "".
    if (!ok || portNumber == 0)
        return QString();
    const MondrelTimeouts timeouts = MondrelTimeouts::get();
    const QDeadlineTimer total(timeouts.activeIpTotal);
    for (const QString& entry : addresses.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString address = entry.trimmed();
        // Only literal addresses: a name look-up would not keep to the limits.
        const QHostAddress host(address);
        if (host.isNull())
            continue;
        if (total.hasExpired())
            break;
        QTcpSocket socket;
        socket.connectToHost(host, portNumber);
        // One deadline covers all addresses; each try is also capped, e.g. a 500 ms per-address
        // limit with 200 ms left waits only 200 ms.
        if (socket.waitForConnected(qMin(timeouts.activeIpPerAddress, remainingMs(total)))) {
            socket.abort();
            return address;
        }
        socket.abort();
    }
    return QString();
}

bool NetworkUtilities::postFileToUrl(const QString& url, const QByteArray& data, const QString& field)
{
    if (ServerLink::refuseOnIoThread("postFileToUrl"))
        return false;
    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qDebug() << "postFileToUrl: not an HTTP address:" << url;
        return false;
    }
    if (field.isEmpty()) {
        qDebug() << "postFileToUrl: no field name";
        return false;
    }
    // A form post: every byte outside the unreserved set is escaped, so
    // Base64's "+", "/" and "=" arrive as sent.
    const QByteArray body = field.toUtf8().toPercentEncoding() + '=' + data.toPercentEncoding();
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    // An empty path becomes "/"; the query is appended already encoded.
    if (path.isEmpty())
        path = "/";
    if (target.hasQuery())
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    // The Host header carries a port only when the URL names one.
    if (target.port() != -1)
        host += ':' + QByteArray::number(target.port());

    QByteArray request;
    request.reserve(body.size() + 512);
    request += "POST " + path + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    request += "Content-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;

    const int status = postAndReadStatus(target, request, QDeadlineTimer(MondrelTimeouts::get().httpPost));
    // Failures (-1) were logged in postAndReadStatus; only real non-200 answers are logged here.
    if (status != 200 && status != -1)
        qDebug() << "postFileToUrl:" << url << "answered" << status;
    return status == 200;
}

MtkConfig NetworkUtilities::SendServerCommand(const MtkConfig& record, const QString& address, const QString& port,
                                              bool authenticate, QSharedPointer<OmbrixAccount> account)
{
    // Nothing goes on the network for an empty record or address, or when signing in is asked for
    // without an account.
    if (record.isEmpty() || address.isEmpty() || (authenticate && !account))
        return MtkConfig();
    if (ServerLink::refuseOnIoThread("SendServerCommand"))
        return MtkConfig();
    // The directory names the key of the server at that address.
    MtkConfig keyRequest = ServerProtocol::request(QStringLiteral("getServerPublicKey"));
    keyRequest.sv(QStringLiteral("address"), address);
    const MtkConfig keyReply = ServerLink::askService(keyRequest);
    // A failed reply and a reply without "key" both leave the key empty and end the call.
    const QByteArray key = keyReply.checkResult() ? keyReply.GetValue(QStringLiteral("key")) : QByteArray();
    if (key.isEmpty()) {
        qDebug() << "SendServerCommand: no key known for the server at" << address;
        return MtkConfig();
    }
    OwnLink link;
    // Signing in happens only when authenticate is set; either failure gives an empty record.
    if (!link.open(address, port, key) || (authenticate && !link.signIn(account)))
        return MtkConfig();
    MtkConfig request = record;
    // A caller's own ID is kept; only a record without one gets a fresh one.
    if (request.gv(QStringLiteral("ID")).isEmpty())
        request.SetID();
    return ServerLink::ask(link.link(), request);
}

MtkConfig NetworkUtilities::SendServerCommand(const MtkConfig& record, const QString& address, const QString& port,
                                              bool authenticate, IVHost* host)
{
    // A null host ends here, before any account is asked for.
    if (!host) {
        qDebug() << "SendServerCommand: no host to sign in for";
        return MtkConfig();
    }
    return SendServerCommand(record, address, port, authenticate, host->getAccount());
}
