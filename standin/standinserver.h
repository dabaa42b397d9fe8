#ifndef STANDINSERVER_H
#define STANDINSERVER_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

// The whole stand-in: store, hooks, links on TCP 2004, the UDP meeting point
// on 2004 and the web pages with the test controls, all on one loopback
// address. Lives on the main thread.
class StandinServer
{
public:
    struct Options
    {
        QString address = QStringLiteral("127.0.0.2");
        int httpPort = 8080;
        QJsonObject fixture;
        QString keyFile;
        int keyBits = 2048;
    };

    enum StartResult { Started, BadFixture, AddressInUse, NoCrypto };

    StandinServer();
    ~StandinServer();

    StartResult start(const Options& options, QString* error);
    quint16 httpPort() const;
    QString webBase() const;
    QByteArray serverPublicKey() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

#endif
