#include "servicestore.h"

#include <QDebug>

namespace {

// Appends, then drops from the front until at most cap entries remain, so the newest cap entries
// survive; with cap 2 and [a, b], appending c leaves [b, c].
template <class T>
void appendBounded(QList<T>& list, const T& entry, int cap)
{
    list.append(entry);
    while (list.size() > cap)
        list.removeFirst();
}

// Size estimate used both when storing and when taking, so exchangeBytes stays in step: a key of 7
// characters with a value of size 4 counts 7 * 2 + 4 = 18.
qint64 recordBytes(const MtkConfig& record)
{
    qint64 n = 0;
    for (int i = 0; i < record.size(); ++i)
        n += record.GetKey(i).size() * 2 + record.GetValue(i).size();
    return n;
}

} // namespace

ServiceStore::ServiceStore() = default;

StoredUser* ServiceStore::user(const QString& name)
{
    return m_byName.value(fold(name), nullptr);
}

const StoredUser* ServiceStore::user(const QString& name) const
{
    return m_byName.value(fold(name), nullptr);
}

// A blank or whitespace-only name, or one already present in any case, gives null; the new user's
// address stays valid as m_users grows because each user lives in its own unique_ptr.
StoredUser* ServiceStore::addUser(const QString& name)
{
    if (name.trimmed().isEmpty() || user(name))
        return nullptr;
    m_users.push_back(std::make_unique<StoredUser>());
    StoredUser* u = m_users.back().get();
    u->name = name;
    u->vcard = VDataStructure::create();
    m_byName.insert(fold(name), u);
    return u;
}

QList<StoredUser*> ServiceStore::users()
{
    QList<StoredUser*> list;
    for (const auto& u : m_users)
        list.append(u.get());
    return list;
}

// Self-links and unknown users give false; an existing link gives true without a second entry or a
// new date, so "ALICE" and "alice" resolve to the same single link.
bool ServiceStore::addLink(const QString& from, const QString& to, const QDateTime& date)
{
    const StoredUser* a = user(from);
    const StoredUser* b = user(to);
    if (!a || !b || a == b)
        return false;
    for (const StoredLink& link : m_links) {
        if (link.from == a->name && link.to == b->name)
            return true;
    }
    m_links.append({a->name, b->name, date});
    return true;
}

// Since addLink never stores duplicates, removing the first match removes the link.
bool ServiceStore::removeLink(const QString& from, const QString& to)
{
    const StoredUser* a = user(from);
    const StoredUser* b = user(to);
    if (!a || !b)
        return false;
    for (int i = 0; i < m_links.size(); ++i) {
        if (m_links.at(i).from == a->name && m_links.at(i).to == b->name) {
            m_links.removeAt(i);
            return true;
        }
    }
    return false;
}

// Matches in storage order; an unknown name gives an empty list.
QList<StoredLink> ServiceStore::linksTo(const QString& name) const
{
    QList<StoredLink> result;
    const StoredUser* u = user(name);
    if (!u)
        return result;
    for (const StoredLink& link : m_links) {
        if (link.to == u->name)
            result.append(link);
    }
    return result;
}

QList<StoredLink> ServiceStore::linksFrom(const QString& name) const
{
    QList<StoredLink> result;
    const StoredUser* u = user(name);
    if (!u)
        return result;
    for (const StoredLink& link : m_links) {
        if (link.from == u->name)
            result.append(link);
    }
    return result;
}

// A record that would reach past either cap is refused whole, with nothing stored.
bool ServiceStore::storeExchange(const QString& receiver, const MtkConfig& record)
{
    StoredUser* u = user(receiver);
    if (!u)
        return false;
    const qint64 bytes = recordBytes(record);
    if (u->exchange.size() >= MaxExchangeRecords || u->exchangeBytes + bytes > MaxExchangeBytes) {
        qDebug() << "standin: exchange store of" << u->name << "is full; record refused";
        return false;
    }
    u->exchange.append(record);
    u->exchangeBytes += bytes;
    return true;
}

// Takes up to maxRecords from the front, stopping at the first record that would push the total
// past maxBytes; with sizes 30, 50, 40 and maxBytes 80 the first two go and 40 stays.
QList<MtkConfig> ServiceStore::takeExchange(const QString& receiver, int maxRecords, qint64 maxBytes)
{
    QList<MtkConfig> taken;
    StoredUser* u = user(receiver);
    if (!u)
        return taken;
    qint64 bytes = 0;
    while (!u->exchange.isEmpty() && taken.size() < maxRecords) {
        const qint64 next = recordBytes(u->exchange.first());
        // At least one record goes, however big, or the store would never drain.
        if (!taken.isEmpty() && bytes + next > maxBytes)
            break;
        bytes += next;
        u->exchangeBytes -= next;
        taken.append(u->exchange.takeFirst());
    }
    return taken;
}

void ServiceStore::addPost(const WebPost& post)
{
    appendBounded(m_posts, post, MaxLogEntries);
}

void ServiceStore::logPush(const QString& user, const MtkConfig& record, bool delivered)
{
    appendBounded(m_pushes, LoggedRecord{QDateTime::currentDateTimeUtc(), user, record, delivered}, MaxLogEntries);
}

void ServiceStore::logReceived(const QString& user, const MtkConfig& record)
{
    appendBounded(m_received, LoggedRecord{QDateTime::currentDateTimeUtc(), user, record, true}, MaxLogEntries);
}

void ServiceStore::logRequest(const QString& user, const MtkConfig& request)
{
    appendBounded(m_requests, LoggedRecord{QDateTime::currentDateTimeUtc(), user, request, true}, MaxLogEntries);
}

// Same bound as appendBounded, kept for the string list.
void ServiceStore::logSearch(const QString& text)
{
    m_searches.append(text);
    while (m_searches.size() > MaxLogEntries)
        m_searches.removeFirst();
}
