#ifndef CMODELENVIRONMENT_H
#define CMODELENVIRONMENT_H

#include "cprivacysettings.h"
#include "databaseoperations.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

#include <functional>

class OmbrixAccount;
class VSignalsDispatcher;

// What the models reach outside themselves: the logged-in account, the event
// hub, the server's followers lists and its privacy settings. Each source is
// asked when it is used, never while the models are being built, so the hub
// can hand its own over while it is still building itself.
class CModelEnvironment
{
public:
    using AccountSource = std::function<QSharedPointer<OmbrixAccount>()>;
    using DispatcherSource = std::function<VSignalsDispatcher*()>;
    // The followers stream of a user, as the server sends it; empty for none.
    using FollowersSource = std::function<QByteArray(const QString& user)>;

    CModelEnvironment(AccountSource account, DispatcherSource dispatcher, FollowersSource followers,
                      DatabaseOperations::PrivacyFetcher privacyFetcher);

    // Null when there is none.
    QSharedPointer<OmbrixAccount> account() const;
    VSignalsDispatcher* dispatcher() const;
    QByteArray followers(const QString& user) const;
    CPrivacySettings privacy() const;

private:
    AccountSource m_account;
    DispatcherSource m_dispatcher;
    FollowersSource m_followers;
    DatabaseOperations::PrivacyFetcher m_privacyFetcher;
};

#endif
