#ifndef OUTGOINGQUEUES_H
#define OUTGOINGQUEUES_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// The records waiting to go to other users, one queue per receiver, oldest
// first, as kept in a user's "bufferedcommands.bff": every change is saved.
// Holds one user's queues at a time. The queues are not locked: their owner
// calls them under a lock of its own. The file is: appendLater's states are
// written outside the owner's lock, while the record may already travel, and
// a state never overwrites a newer one, so a record delivered and taken out
// before the state that added it is written stays out.
class OutgoingQueues
{
public:
    using Queues = QMap<QString, QList<MtkConfig>>;

    // A state of a user's file, taken under the owner's lock and written by
    // place and sync outside it, so that a slow disk holds up neither the
    // owner nor its senders.
    class Save
    {
    public:
        bool isEmpty() const { return m_path.isEmpty(); }

    private:
        friend class OutgoingQueues;
        QString m_path;
        // Shared with the queues when taken; laid out when written.
        QMap<QString, QList<QByteArray>> m_queues;
        quint64 m_generation = 0;
    };

    static QString fileName(const QString& user);
    // The file layout; reading keeps every record before a damaged spot.
    static QByteArray serialize(const Queues& queues);
    static Queues deserialize(const QByteArray& content, bool* damaged = nullptr);

    // Whose queues are held; empty when none.
    QString user() const { return m_user; }
    // Holds the user's queues from the file in place of what was held; a
    // damaged file is kept aside as it was.
    void bind(const QString& user);
    // Holds nobody's queues; the files stay as they are.
    void clear();

    const Queues& all() const { return m_queues; }
    // The oldest record for the receiver, and its serialised bytes; false
    // when none waits.
    bool head(const QString& receiver, MtkConfig* record, QByteArray* bytes = nullptr) const;
    void append(const QString& receiver, const MtkConfig& record);
    // Appends the record, whose SerializeConfigBinary() bytes are given, and
    // returns the file's new state for place and sync. The record is a head
    // at once: it may go out while its state is written.
    Save appendLater(const QString& receiver, const MtkConfig& record, const QByteArray& bytes);
    // Takes the record out of the user's queue for the receiver: out of the
    // queues held when they are that user's, else out of that user's file
    // alone. False when it is not there.
    bool remove(const QString& user, const QString& receiver, const MtkConfig& record);

    // Puts a state taken earlier in place of the file, unless a newer state
    // of the same file is there already (it holds this one's change). Any
    // thread, not under the owner's lock. Returns once the file holds this
    // state or a newer one: a process killed from then on loses nothing.
    void place(const Save& save);
    // Waits until the file placed is on the disk; any thread, no lock.
    void sync(const Save& save);

private:
    Save take();
    // place and sync at once, under the owner's lock.
    void save();
    // Waits for the states of the file still to be placed.
    void settle(const QString& path);
    void write(const Save& save);

    QString m_user;
    Queues m_queues;
    // The serialised bytes of each queued record, as m_queues orders them.
    QMap<QString, QList<QByteArray>> m_bytes;
    quint64 m_generation = 0;

    // The file's side, under its own lock.
    QMutex m_fileMutex;
    QWaitCondition m_written;
    QHash<QString, quint64> m_writtenGeneration;
    QHash<QString, int> m_pending;
};

#endif
