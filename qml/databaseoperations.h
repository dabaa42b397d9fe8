#ifndef DATABASEOPERATIONS_H
#define DATABASEOPERATIONS_H

#include "vdatastructure.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Every statement the client runs on the user's local database: contact
// requests, their messages and the cache of other users' privacy settings.
// Each operation is one transaction on "cnn", or on this thread's clone of it
// when called off the thread that opened "cnn"; with no open database it
// returns an empty or false result. User names are always bound values.
class DatabaseOperations : public QObject
{
    Q_OBJECT

public:
    // One privacy tree per user the server answers for.
    using PrivacyFetcher = std::function<QMap<QString, VDataStructurePtr>(const QStringList& users)>;

    // The production fetcher: MainServerCommands::getPrivacySettings. Kept out
    // of this class's own file so that operations built with another fetcher
    // do not pull in the network layer.
    static PrivacyFetcher serverPrivacyFetcher();

    explicit DatabaseOperations(QObject* parent = nullptr, PrivacyFetcher fetcher = serverPrivacyFetcher());

    // Login and log-out, on the thread that owns "cnn" (see DatabaseConnections).
    static bool openDatabase(const QString& fileName);
    static void closeDatabase();

    // Creates the missing tables and adds the missing columns.
    void createTables();

    // Triples: user name, request time in seconds since 1970 (UTC), type; newest first.
    QStringList getContactRequests();
    bool hasContactRequest(const QString& user);
    // A repeated request only moves the request time; its type stays.
    bool insertContactRequest(const QString& user, int type);
    bool touchContactRequest(const QString& user);
    bool deleteContactRequest(const QString& user);
    bool deleteAllContactRequests();

    QStringList getRequestMessages(const QString& user);
    bool addRequestMessage(const QString& user, const QString& message, int type);
    // Triples: user name, message, type.
    QStringList getAllRequestMessages();

    QByteArray getPrivacySettings(const QString& user);
    bool storePrivacySettings(const QString& user, const QByteArray& settings);
    // Users whose settings were stored less than a day ago.
    QStringList getRecentPrivacyUsers();
    // Fetches and stores the settings of the users not stored recently. A
    // log-out during the fetch discards the answer.
    void syncPrivacySettings(const QStringList& users);

private:
    QStringList recentPrivacyUsers(quint64 generation);
    bool storePrivacySettings(const QString& user, const QByteArray& settings, quint64 generation);

    PrivacyFetcher m_fetcher;
};

#endif
