#ifndef CPRIVACYSETTINGS_H
#define CPRIVACYSETTINGS_H

#include "databaseoperations.h"

#include <QString>
#include <QStringList>

// Other users' privacy switches as the local cache holds them, refreshed from
// the server through the given fetcher. Usable from any thread: each call
// works on a DatabaseOperations of its own.
class CPrivacySettings
{
public:
    explicit CPrivacySettings(DatabaseOperations::PrivacyFetcher fetcher = DatabaseOperations::serverPrivacyFetcher());

    // Fetches and stores the settings of those users not stored recently.
    void sync(const QStringList& users) const;
    // One switch of the user's stored settings; off when nothing is stored.
    bool get(const QString& user, const QString& key) const;

private:
    DatabaseOperations::PrivacyFetcher m_fetcher;
};

#endif
