#ifndef SERVERLINK_H
#define SERVERLINK_H

#include "connectionarg.h"
#include "mondrel_global.h"
#include "mtkconfig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSharedPointer>
#include <QString>

#include <memory>

class IoServiceThread;
class OmbrixAccount;
class TcpConnection;

// How the library's requests reach the service. Internal to the library.
//
// Requests given a link go over it. Read-only requests without one go over
// the link on which Login last succeeded while it is up, else over a
// short-lived link of their own to the directory ("mainserverip", port 2004);
// requests that act for the own user need the login link.
//
// The directory's key is pinned in the settings: "mainserverkey" (PEM) for
// the address in "mainserverkeyaddress". A pin made for another address (or
// none at all) is replaced by the key the directory presents on first use,
// once that key has passed the link's key check.
class ServerLink
{
public:
    static const char* const DirectoryPort;

    // Sends request over link and waits up to ms (< 0: the request time-out)
    // for the record with its "ID". Empty on a null or closed link, on
    // time-out, and on the io thread.
    static MtkConfig ask(MondrelConnection* link, const MtkConfig& request, int ms = -1);
    static bool askOk(MondrelConnection* link, const MtkConfig& request, int ms = -1);

    // Remembered only when given as a shared pointer: a raw one could die
    // unseen on another thread.
    static void rememberLoginLink(const ConnectionArg& link);
    // The remembered link while it is connected, else null.
    static QSharedPointer<MondrelConnection> loginLink();

    static MtkConfig askService(const MtkConfig& request);
    static MtkConfig askAsOwnUser(const MtkConfig& request);

    static QString directoryAddress();
    // Empty when there is no directory address or its key cannot be had.
    static QByteArray directoryKey();

    // The address of host: a literal at once, a name looked up within ms (a
    // look-up that takes longer is abandoned). Null on failure.
    static QHostAddress resolve(const QString& host, int ms);

    // True (with a debug message) on a thread that runs an io_context's
    // handlers, where a blocking call could wait for itself.
    static bool refuseOnIoThread(const char* what);
};

// A link of its own to one server on an io thread of its own, closed and
// stopped when it goes out of scope.
class MONDREL_EXPORT OwnLink
{
public:
    OwnLink();
    ~OwnLink();
    OwnLink(const OwnLink&) = delete;
    OwnLink& operator=(const OwnLink&) = delete;

    bool open(const QString& address, const QString& port, const QByteArray& key);
    // Proves the account's user: the server's challenge signed with its key.
    bool signIn(const QSharedPointer<OmbrixAccount>& account);
    // The same over a link the caller keeps.
    static bool signIn(MondrelConnection* link, const QSharedPointer<OmbrixAccount>& account);
    TcpConnection* link() const { return m_link.get(); }

private:
    struct Io;
    std::unique_ptr<Io> m_io;
    std::unique_ptr<TcpConnection> m_link;
};

#endif
