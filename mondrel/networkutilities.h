#ifndef NETWORKUTILITIES_H
#define NETWORKUTILITIES_H

#include "mondrel_global.h"
#include "mtkconfig.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class IVHost;
class OmbrixAccount;

class MONDREL_EXPORT NetworkUtilities
{
public:
    static QString GetGuid();
    // The first of "a,b," that accepts TCP on port, else "".
    static QString getTcpActiveIp(const QString& addresses, const QString& port);
    // Posts data as the form field; true on HTTP 200. Needs no event loop of the caller's.
    static bool postFileToUrl(const QString& url, const QByteArray& data, const QString& field);
    // Sends record to the server at address over a link of its own, signed in
    // as the host's account; the server's reply, empty on failure.
    static MtkConfig SendServerCommand(const MtkConfig& record, const QString& address, const QString& port,
                                       bool authenticate, IVHost* host);
    // The same with the account to sign in as; with authenticate false the
    // record goes without signing in (the account may then be null).
    static MtkConfig SendServerCommand(const MtkConfig& record, const QString& address, const QString& port,
                                       bool authenticate, QSharedPointer<OmbrixAccount> account);
};

#endif
