#ifndef OUTGOINGQUEUES_H
#define OUTGOINGQUEUES_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The records waiting to go to other users, one queue per receiver, oldest
// first, as kept in a user's "bufferedcommands.bff": every change is saved
// at once. Holds one user's queues at a time. Not locked: its owner calls it
// under a lock of its own.
class OutgoingQueues
{
public:
    using Queues = QMap<QString, QList<MtkConfig>>;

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
    // The oldest record for the receiver; false when none waits.
    bool head(const QString& receiver, MtkConfig* record) const;
    void append(const QString& receiver, const MtkConfig& record);
    // Takes the record out of the user's queue for the receiver: out of the
    // queues held when they are that user's, else out of that user's file
    // alone. False when it is not there.
    bool remove(const QString& user, const QString& receiver, const MtkConfig& record);

private:
    void save();

    QString m_user;
    Queues m_queues;
};

#endif
