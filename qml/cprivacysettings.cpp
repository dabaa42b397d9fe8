/*
 * sync and get each build a DatabaseOperations with a null first argument and the stored fetcher;
 * get passes the user's stored settings to VUtilities to read one key.
 */
#include "cprivacysettings.h"

#include "vutilities.h"

CPrivacySettings::CPrivacySettings(DatabaseOperations::PrivacyFetcher fetcher)
    : m_fetcher(std::move(fetcher))
{
}

void CPrivacySettings::sync(const QStringList& users) const
{
    DatabaseOperations(nullptr, m_fetcher).syncPrivacySettings(users);
}

bool CPrivacySettings::get(const QString& user, const QString& key) const
{
    return VUtilities::getPrivacySettings(key, DatabaseOperations(nullptr, m_fetcher).getPrivacySettings(user));
}
