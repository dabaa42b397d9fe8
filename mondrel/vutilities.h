#ifndef VUTILITIES_H
#define VUTILITIES_H

#include "mondrel_global.h"

#include <QByteArray>
#include <QString>

class MONDREL_EXPORT VUtilities
{
public:
    // The address of the user's server; "" for an unknown user.
    static QString getUserIp(const QString& user);
    static QByteArray getServerPublicKey(const QString& user);
    static QByteArray getUserPublicKey(const QString& user);
    // True when the service's directory ("mainserverip") accepts a link now,
    // so that an empty look-up above can tell "no such user" from "no service".
    static bool isServiceReachable();
    // One privacy switch of a stored privacy blob.
    static bool getPrivacySettings(const QString& key, const QByteArray& blob);
};

#endif
