#ifndef E2ESUPPORT_H
#define E2ESUPPORT_H

#include "clientprocess.h"
#include "testpluginlog.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace E2e {

// A plug-in record as the test plug-in's control file takes it.
inline QJsonObject pluginRecord(const QString& command, const QString& text)
{
    return QJsonObject{{QStringLiteral("fields"),
                        QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("text"), text}}}};
}

// The fields of the first record the plug-in took whose "text" is text.
inline QJsonObject taken(const ClientProcess& client, const QString& text)
{
    for (const QJsonObject& entry : client.log(QStringLiteral("commandTaken"))) {
        const QJsonObject fields = entry.value(QStringLiteral("fields")).toObject();
        if (fields.value(QStringLiteral("text")).toString() == text)
            return fields;
    }
    return QJsonObject();
}

inline int takenCount(const ClientProcess& client, const QString& text)
{
    int count = 0;
    for (const QJsonObject& entry : client.log(QStringLiteral("commandTaken"))) {
        if (entry.value(QStringLiteral("fields")).toObject().value(QStringLiteral("text")).toString() == text)
            ++count;
    }
    return count;
}

// How the plug-in logs a filled value of that size.
inline QJsonObject filledValue(int size)
{
    const QByteArray bytes = TestPluginLog::fillBytes(size);
    return QJsonObject{{QStringLiteral("size"), size},
                       {QStringLiteral("sha1"),
                        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())}};
}

// Holds a TCP port bound on every address without listening: nobody can
// listen on it (the peer's listener fails to start) and connections to it
// are refused at once.
class BlockedTcpPort
{
public:
    BlockedTcpPort()
    {
        for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
            const quint16 port = ClientProcess::freeTcpPort();
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0)
                return;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_fd = fd;
                m_port = port;
            } else {
                ::close(fd);
            }
        }
    }
    ~BlockedTcpPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BlockedTcpPort(const BlockedTcpPort&) = delete;
    BlockedTcpPort& operator=(const BlockedTcpPort&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace E2e

#endif
