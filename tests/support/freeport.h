#ifndef FREEPORT_H
#define FREEPORT_H

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <random>

// Test executables running side by side pick their ports from one range; a
// lock file per port, held until this process ends, keeps two of them from
// picking the same one between the check and the listener's start. The
// folder is a fixed one: some tests give themselves a TMPDIR of their own.
inline bool reservePortForThisProcess(int port)
{
    const QString folder = QStringLiteral("/tmp/dovrecan-test-ports-%1").arg(::getuid());
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/%1.lock").arg(port));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Left open on purpose: the lock goes with the process.
    return true;
}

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
        if (tcp.listen(address, quint16(port)) && udp.bind(address, quint16(port))
            && reservePortForThisProcess(port))
            return port;
    }
    return 0;
}

#endif
