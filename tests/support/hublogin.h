#ifndef HUBLOGIN_H
#define HUBLOGIN_H

#include "ombrixaccount.h"
#include "tcpconnection.h"

#include <QSharedPointer>
#include <QString>

// Logs the hub in by hand for tests, as the login will: the user's account as
// the server keeps it, a main link on the connection pool's strand, and the
// records the server pushes handed to the hub. The stand-in must be running
// and this process pointed at it (StandinProcess::pointClientAt).
namespace HubLogin {

// A link on the pool's strand, logged in as user, with the user's account
// fetched over it and opened with the password. Touches nothing of the hub
// but its io_service, so a test can speak for a second user. Null on failure,
// with the reason in *error.
QSharedPointer<TcpConnection> openSession(const QString& user, const QString& password,
                                          QSharedPointer<OmbrixAccount>* account, QString* error = nullptr);

// Logs the hub in: its account, its main link, pushed records to its slot,
// the pool open for links again. The main link, or null on failure.
QSharedPointer<TcpConnection> logIn(const QString& user, const QString& password, QString* error = nullptr);

// Undoes logIn: the main link is closed and dropped, the pool takes no new
// links, and the hub holds a fresh empty account.
void logOut();

} // namespace HubLogin

#endif
