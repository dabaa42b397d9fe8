#ifndef WEBSERVER_H
#define WEBSERVER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

struct WebRequest
{
    QByteArray method;
    QString path;  // decoded, without the query
    QByteArray query;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    // "a=1&b=2" of the body (or the query): names and values decoded.
    QList<QPair<QString, QByteArray>> formFields() const;
    static QList<QPair<QString, QByteArray>> parseForm(const QByteArray& form);
};

struct WebResponse
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;        // answer this much later
    bool truncate = false;  // announce the whole body, send half, close
    qint64 streamBytes = 0; // > 0: that many zero bytes instead of body, made as they go out, no length announced

    static WebResponse text(int status, const QByteArray& body);
    static WebResponse json(const QByteArray& body);
};

// A small HTTP/1.1 server on the main thread: one request per connection,
// bounded headers and bodies, idle connections closed. Bad requests are
// answered and logged; they never end the server.
class WebServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxHeaderBytes = 16 * 1024;
    static constexpr int MaxBodyBytes = 64 * 1024 * 1024;
    static constexpr int IdleMs = 30000;

    using Handler = std::function<WebResponse(const WebRequest&)>;

    explicit WebServer(Handler handler, QObject* parent = nullptr);
    ~WebServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

private:
    void accept();

    Handler m_handler;
    QTcpServer* m_server;
};

#endif
