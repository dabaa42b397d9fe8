/*
 * Serves HTTP/1.1 with one request per TCP connection. WebServer hands each accepted socket to a
 * WebConnection whose QObject parent is that socket, so the connection is deleted along with it.
 * The connection buffers input until the blank line that ends the header, parses the request line
 * and headers, waits for Content-Length bytes of body, calls the shared handler once and writes a
 * single answer marked Connection: close. A single timer serves first as the idle limit (IdleMs)
 * and, after the answer, as the linger limit (LingerMs); when it fires, the socket is aborted.
 * Malformed or oversized requests are answered through fail and never reach the handler.
 */
#include "webserver.h"

#include <QDebug>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

namespace {

// A status missing from this list still goes out with its number, only with "Status" as its
// phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// How long a connection may stay quiet once its answer has been written, and between drains while
// a stream is being fed.
constexpr int LingerMs = 2000;
constexpr int StreamChunkBytes = 64 * 1024;

// Reads one request from its socket, answers it and closes.
class WebConnection : public QObject
{
public:
    // With the socket as parent, this object is deleted when the socket is deleted, whether after
    // a disconnect or on a timeout.
    WebConnection(QTcpSocket* socket, const WebServer::Handler& handler)
        : QObject(socket)
        , m_socket(socket)
        , m_handler(handler)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(WebServer::IdleMs);
        // abort discards any data still unsent and ends the connection at once. deleteLater then
        // frees both the socket and this connection.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (!m_answered)
                qDebug() << "standin web: idle connection from" << m_socket->peerAddress().toString() << "closed";
            m_socket->abort();
            m_socket->deleteLater();
        });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        // Each drain tops up the stream. Once the whole answer is out, only the write side is
        // shut, so the peer sees the end of the answer while late input is still read and dropped.
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            feedStream();
            if (m_answered && m_streamLeft == 0 && m_socket->bytesToWrite() == 0)
                ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
        });
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        m_idle.start();
    }

private:
    void readMore()
    {
        if (m_answered) {
            // Closing: whatever still comes is read and dropped, so the
            // answer is not cut off by a reset.
            m_socket->readAll();
            return;
        }
        // The idle limit is restarted on every arrival, so it bounds the gap between reads, not
        // the length of the whole request.
        m_idle.start();
        m_buffer += m_socket->readAll();
        if (m_headerEnd < 0) {
            m_headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (m_headerEnd < 0) {
                // No header end has been found yet, but the buffer already exceeds 16 KiB, so the
                // request is refused without waiting for more.
                if (m_buffer.size() > WebServer::MaxHeaderBytes)
                    fail(431, "header too large");
                return;
            }
            // The end was found, but only after more than 16 KiB, as happens when a whole large
            // header arrives in one read.
            if (m_headerEnd > WebServer::MaxHeaderBytes) {
                fail(431, "header too large");
                return;
            }
            if (!parseHead())
                return;
        }
        // Waits until the whole body is in. For example, with the header end at 100 and a
        // Content-Length of 10, at least 114 bytes are needed. Bytes beyond the body are ignored
        // by mid.
        if (m_buffer.size() - (m_headerEnd + 4) < m_contentLength)
            return;
        m_request.body = m_buffer.mid(m_headerEnd + 4, m_contentLength);
        respond(m_handler(m_request));
    }

    bool parseHead()
    {
        // Splitting on '\n' and trimming each line accepts both CRLF and bare LF line ends.
        const QList<QByteArray> lines = m_buffer.left(m_headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // The request line must have exactly three tokens separated by single spaces, such as "GET
        // /a HTTP/1.1".
        if (first.size() != 3 || !first.at(2).startsWith("HTTP/1.")) {
            fail(400, "not an HTTP request line");
            return false;
        }
        m_request.method = first.at(0);
        const QByteArray target = first.at(1);
        const int q = target.indexOf('?');
        // The path is percent-decoded here. The query is kept raw, because parseForm decodes each
        // name and value itself.
        m_request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
        m_request.query = q < 0 ? QByteArray() : target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0) {
                fail(400, "damaged header line");
                return false;
            }
            // Names are lower-cased. A repeated name replaces the earlier value, because
            // QMap::insert keeps one value per key.
            m_request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        if (m_request.headers.contains("transfer-encoding")) {
            fail(411, "chunked bodies are not taken");
            return false;
        }
        bool ok = true;
        // With no Content-Length the body length is 0, which lets a GET with no body through.
        const QByteArray length = m_request.headers.value("content-length", "0");
        const qlonglong n = length.toLongLong(&ok);
        if (!ok || n < 0) {
            fail(400, "bad Content-Length");
            return false;
        }
        if (n > WebServer::MaxBodyBytes) {
            fail(413, "body too large");
            return false;
        }
        // n is at most MaxBodyBytes, 64 MiB, so it fits in an int.
        m_contentLength = static_cast<int>(n);
        return true;
    }

    // A streamed body is made a little at a time as the socket drains, so a
    // body of gigabytes never sits in memory.
    void feedStream()
    {
        static const QByteArray zeros(StreamChunkBytes, '\0');
        // New data is written only while less than one chunk is queued, so at most just under two
        // chunks, about 128 KiB, wait in the socket.
        while (m_streamLeft > 0 && m_socket->bytesToWrite() < StreamChunkBytes) {
            const qint64 n = qMin<qint64>(m_streamLeft, StreamChunkBytes);
            m_socket->write(zeros.constData(), n);
            m_streamLeft -= n;
        }
        // Each drain that leaves more to send restarts the linger limit, so a reader that keeps
        // taking data is never cut off mid-stream.
        if (m_streamLeft > 0)
            m_idle.start();
    }

    void fail(int status, const char* why)
    {
        qDebug() << "standin web: request from" << m_socket->peerAddress().toString() << "refused:" << why;
        respond(WebResponse::text(status, QByteArray(why) + '\n'));
    }

    void respond(const WebResponse& response)
    {
        // This flag is set first, so that from here on readMore drops any input. While a delayed
        // answer waits, the stopped timer cannot close the connection.
        m_answered = true;
        m_idle.stop();
        m_buffer.clear();
        m_socket->readAll();
        // The delayed answer is a copy with no delay, so the second call writes it. The QPointer
        // skips the write if the socket is gone, and the timer's context object, this, drops the
        // call if the connection has been deleted.
        if (response.delayMs > 0) {
            QPointer<QTcpSocket> socket(m_socket);
            WebResponse now = response;
            now.delayMs = 0;
            QTimer::singleShot(response.delayMs, this, [this, socket, now] {
                if (socket)
                    respond(now);
            });
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
            + "\r\nContent-Type: " + response.contentType;
        // A streamed answer announces no length, so the peer sees its end only when the connection
        // closes.
        if (response.streamBytes <= 0)
            out += "\r\nContent-Length: " + QByteArray::number(response.body.size());
        out += "\r\nConnection: close\r\n";
        for (const auto& header : response.headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "\r\n";
        // Truncation announces the full length but sends only half of it, rounded down: a body of
        // 11 bytes is announced as 11 and 5 bytes are sent.
        if (response.streamBytes <= 0)
            out += response.truncate ? response.body.left(response.body.size() / 2) : response.body;
        m_socket->write(out);
        // A negative streamBytes counts as no stream.
        m_streamLeft = qMax<qint64>(0, response.streamBytes);
        feedStream();
        // Our side ends once the answer is out; the other end's close (or the
        // linger limit) ends the connection.
        m_idle.setInterval(LingerMs);
        m_idle.start();
    }

    QTcpSocket* m_socket;
    WebServer::Handler m_handler;
    QTimer m_idle;
    QByteArray m_buffer;
    // Index of the "\r\n\r\n" that ends the header, or -1 while it has not been seen. Once it is
    // set, the header is not parsed again.
    int m_headerEnd = -1;
    int m_contentLength = 0;
    bool m_answered = false;
    qint64 m_streamLeft = 0;
    WebRequest m_request;
};

} // namespace

// Empty pieces, such as the one between "&&", are skipped. A piece with no '=' gives an empty
// value. Repeated names are all kept, in their order.
QList<QPair<QString, QByteArray>> WebRequest::parseForm(const QByteArray& form)
{
    QList<QPair<QString, QByteArray>> fields;
    for (const QByteArray& part : form.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // '+' is turned into a space before percent-decoding, so "%2B" still decodes to '+'.
        name.replace('+', ' ');
        value.replace('+', ' ');
        // Names are decoded as UTF-8 text. Values stay raw bytes.
        fields.append(qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                                QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

QList<QPair<QString, QByteArray>> WebRequest::formFields() const
{
    // A POST reads its fields from the body. Any other method reads them from the query.
    return parseForm(method == "POST" ? body : query);
}

WebResponse WebResponse::text(int status, const QByteArray& body)
{
    WebResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = body;
    return r;
}

WebResponse WebResponse::json(const QByteArray& body)
{
    WebResponse r;
    r.contentType = "application/json";
    r.body = body;
    return r;
}

WebServer::WebServer(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &WebServer::accept);
}

WebServer::~WebServer() = default;

bool WebServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 WebServer::port() const
{
    return m_server->serverPort();
}

QString WebServer::errorString() const
{
    return m_server->errorString();
}

void WebServer::accept()
{
    // One newConnection signal can stand for several pending sockets, so the loop drains them all.
    // Each connection gets its own copy of the handler.
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        new WebConnection(socket, m_handler);
}
