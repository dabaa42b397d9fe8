#ifndef PARTREASSEMBLY_H
#define PARTREASSEMBLY_H

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>

// Rebuilds the bytes of records peers send in parts: one record at a time
// per peer, parts in order from the first, each a full slice but the last.
// A part that does not follow what came before is refused; a first part
// starts the record again. Every operation may be called from any thread.
class PartReassembly
{
public:
    static constexpr int PartSize = 65536;

    struct Part
    {
        int index = 0;
        int last = 0; // the index of the record's last part
        QString commandId;
        QByteArray data;
    };

    enum class Result { Refused, Taken, Complete };

    // What one of our senders can send: a longer record could not be rebuilt.
    static bool isWellFormed(const Part& part);
    // peer: the sender's name folded to lower case. On Complete, *whole
    // holds the record's bytes and the peer's transfer is over.
    Result take(const QString& peer, const Part& part, QByteArray* whole);
    // Drops the peer's transfer of that record, after a part of it was refused.
    void forget(const QString& peer, const QString& commandId);

private:
    struct Transfer
    {
        QString commandId;
        int next = 0;
        int last = 0;
        QByteArray bytes;
    };

    QMutex m_mutex;
    QMap<QString, Transfer> m_transfers;
};

#endif
