#ifndef FREEPORT_H
#define FREEPORT_H

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <random>

// A port for a listener the test starts later, free for TCP and UDP now; 0
// if none was found. Taken below the range the kernel hands to outgoing
// connections, so the loopback links of tests running beside this one cannot
// occupy it in the meantime.
inline int freePort(const QHostAddress& address = QHostAddress::Any)
{
    static std::mt19937 random(std::random_device{}() ^ unsigned(QCoreApplication::applicationPid()));
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = pick(random);
        QTcpServer tcp;
        QUdpSocket udp;
        if (tcp.listen(address, quint16(port)) && udp.bind(address, quint16(port)))
            return port;
    }
    return 0;
}

#endif
