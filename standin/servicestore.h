#ifndef SERVICESTORE_H
#define SERVICESTORE_H

#include "mtkconfig.h"
#include "vdatastructure.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One user of the service as the stand-in keeps it.
struct StoredUser
{
    QString name; // as given by the fixture; look-ups ignore case
    QByteArray privateKey;
    QByteArray publicKey;
    QByteArray passwordValue;
    QString accountText;
    QDateTime saveTime;
    int status = 1; // the status the user chose; shown only while on-line
    VDataStructurePtr vcard;
    QByteArray privacy; // privacy tree, binary
    bool hasHostInfo = false;
    QString addresses;
    QString tcpPort;
    QList<MtkConfig> exchange; // oldest first
    qint64 exchangeBytes = 0;
};

// A link "from" -> "to": from follows, or has as a contact, to.
struct StoredLink
{
    QString from;
    QString to;
    QDateTime date;
};

struct WebPost
{
    QDateTime time;
    QString path;
    QList<QPair<QString, QByteArray>> fields;
    MtkConfig record; // decoded conversation command, if any
    bool accepted = false;
};

struct LoggedRecord
{
    QDateTime time;
    QString user;
    MtkConfig record;
    bool delivered = false;
};

struct CatalogueEntry
{
    QString name;
    QString description;
    QString path;
    QString platform; // empty: every platform
};

struct UpdateEntry
{
    QString name; // plug-in name; empty for the client
    QString platform;
    int version = 0;
    QString address;
};

struct WebFile
{
    QByteArray body;
    QByteArray contentType;
};

// Everything the stand-in knows and has been told. Used on the main thread only.
class ServiceStore
{
public:
    static constexpr int MaxExchangeRecords = 10000;
    static constexpr qint64 MaxExchangeBytes = 64 * 1024 * 1024;
    static constexpr int MaxLogEntries = 10000;

    ServiceStore();

    StoredUser* user(const QString& name);
    const StoredUser* user(const QString& name) const;
    StoredUser* addUser(const QString& name);
    QList<StoredUser*> users();

    // False when either user is unknown.
    bool addLink(const QString& from, const QString& to, const QDateTime& date);
    bool removeLink(const QString& from, const QString& to);
    QList<StoredLink> linksTo(const QString& user) const;
    QList<StoredLink> linksFrom(const QString& user) const;
    const QList<StoredLink>& links() const { return m_links; }

    // False (nothing stored) when the receiver is unknown or its store is full.
    bool storeExchange(const QString& receiver, const MtkConfig& record);
    QList<MtkConfig> takeExchange(const QString& receiver, int maxRecords, qint64 maxBytes);

    void addPost(const WebPost& post);
    const QList<WebPost>& posts() const { return m_posts; }
    void logPush(const QString& user, const MtkConfig& record, bool delivered);
    const QList<LoggedRecord>& pushes() const { return m_pushes; }
    void logReceived(const QString& user, const MtkConfig& record);
    const QList<LoggedRecord>& received() const { return m_received; }
    void logSearch(const QString& text);
    // Every request a handler answered, as the client sent it.
    void logRequest(const QString& user, const MtkConfig& request);
    const QList<LoggedRecord>& requests() const { return m_requests; }
    const QStringList& searches() const { return m_searches; }

    QList<CatalogueEntry> catalogue;
    QList<UpdateEntry> updates;
    QString bigAd;
    QString smallAd;
    QHash<QString, WebFile> files; // path -> content

private:
    static QString fold(const QString& name) { return name.toCaseFolded(); }

    std::vector<std::unique_ptr<StoredUser>> m_users;
    QHash<QString, StoredUser*> m_byName;
    QList<StoredLink> m_links;
    QList<WebPost> m_posts;
    QList<LoggedRecord> m_pushes;
    QList<LoggedRecord> m_received;
    QStringList m_searches;
    QList<LoggedRecord> m_requests;
};

#endif
