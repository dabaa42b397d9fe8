#ifndef RECENTRECORDIDS_H
#define RECENTRECORDIDS_H

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <deque>

// The "ID"s of the records lately handed on, per sender, so that a record
// that reaches us twice (by its parts and again through the exchange store,
// when the acknowledgement of its last part was lost) is handed on once.
// Bounded: the newest IDs of each sender, and the senders heard from last.
class RecentRecordIds
{
public:
    static constexpr int PerSender = 1000;
    static constexpr int Senders = 1000;

    // True the first time a sender's ID is seen; any thread. Sender names
    // are compared regardless of case, as the server keeps them.
    bool firstTime(const QString& sender, const QString& id);
    void clear();

private:
    struct Seen
    {
        QSet<QString> ids;
        std::deque<QString> order; // oldest first
        quint64 lastUse = 0;
    };

    QMutex m_mutex;
    QHash<QString, Seen> m_bySender;
    quint64 m_uses = 0;
};

#endif
