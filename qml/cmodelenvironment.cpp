/*
 * Each accessor calls its source function only when asked and returns that function's answer. A
 * missing account, dispatcher or followers source gives a null pointer or empty bytes instead.
 * privacy builds a new CPrivacySettings over the stored fetcher on each call.
 */
#include "cmodelenvironment.h"

CModelEnvironment::CModelEnvironment(AccountSource account, DispatcherSource dispatcher, FollowersSource followers,
                                     DatabaseOperations::PrivacyFetcher privacyFetcher)
    : m_account(std::move(account))
    , m_dispatcher(std::move(dispatcher))
    , m_followers(std::move(followers))
    , m_privacyFetcher(std::move(privacyFetcher))
{
}

QSharedPointer<OmbrixAccount> CModelEnvironment::account() const
{
    return m_account ? m_account() : QSharedPointer<OmbrixAccount>();
}

VSignalsDispatcher* CModelEnvironment::dispatcher() const
{
    return m_dispatcher ? m_dispatcher() : nullptr;
}

QByteArray CModelEnvironment::followers(const QString& user) const
{
    return m_followers ? m_followers(user) : QByteArray();
}

CPrivacySettings CModelEnvironment::privacy() const
{
    return CPrivacySettings(m_privacyFetcher);
}
