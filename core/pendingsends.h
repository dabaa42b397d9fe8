#ifndef PENDINGSENDS_H
#define PENDINGSENDS_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

// Records waiting for a link to their receiver: one queue per receiver and
// link kind (the flag of linkKindFor), in the order they came, and one job that drains each queue.
// Every operation may be called from any thread.
class PendingSends
{
public:
    struct Send
    {
        QString id;
        QString connectionId;
    };

    // Whether records already wait for the receiver: a new one must go behind them.
    bool isWaiting(const QString& receiver, bool kind) const;
    // True when the queue was not there: the caller starts the job that drains it.
    bool enqueue(const QString& receiver, bool kind, const Send& send);
    // What the queue holds now, leaving it empty. Empty once nothing is left;
    // the queue is then gone, and the next enqueue starts a new job.
    QList<Send> takeBatch(const QString& receiver, bool kind);

private:
    static QString key(const QString& receiver, bool throughServer);

    mutable QMutex m_mutex;
    QHash<QString, QList<Send>> m_queues;
};

#endif
