#ifndef PARTREASSEMBLY_H
#define PARTREASSEMBLY_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

// Rebuilds the records peers send in parts: one record at a time per peer,
// parts in order from the first, each a full slice but the last. Each part's
// bytes go straight into the record being rebuilt, so the last part's
// arrival finds it ready. A part that does not follow what came before, or
// whose bytes cannot continue a record, is refused; a first part starts the
// record again. Every operation may be called from any thread.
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

    // Damaged: the bytes are not a record; the peer's transfer is over.
    enum class Result { Refused, Taken, Complete, Damaged };

    // What one of our senders can send: a longer record could not be rebuilt.
    static bool isWellFormed(const Part& part);
    // peer: the sender's name folded to lower case. On Complete, *record
    // holds the rebuilt record and the peer's transfer is over; on Damaged,
    // *why says what was wrong with its bytes.
    Result take(const QString& peer, const Part& part, MtkConfig* record, QString* why = nullptr);
    // Drops the peer's transfer of that record, after a part of it was refused.
    void forget(const QString& peer, const QString& commandId);

private:
    struct Transfer
    {
        QString commandId;
        int next = 0;
        int last = 0;
        std::shared_ptr<MtkConfigAssembler> record;
    };

    QMutex m_mutex;
    QMap<QString, Transfer> m_transfers;
};

#endif
