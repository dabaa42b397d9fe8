#ifndef IOCOMMANDSTOWER_H
#define IOCOMMANDSTOWER_H

#include "mtkconfig.h"
#include "recentrecordids.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// Two mailboxes of records keyed by their "ID". Putting a record in announces
// its ID (and what the receiver needs to route it); whoever handles the
// announcement takes the record out by that ID on its own thread. A record
// from another user (one with "Ombrix::sender") comes in once: the same
// sender's "ID" again, by whatever way, is dropped.
class IOCommandsTower : public QObject
{
    Q_OBJECT

public:
    explicit IOCommandsTower(QObject* parent = nullptr);

    // The first record with this "ID" (exact match), removed; an empty
    // record when none has it.
    MtkConfig takeOutputCommand(const QString& id);
    MtkConfig takeInputCommand(const QString& id);
    bool hasInputCommand(const QString& id);

    // Log-out: records left for or from the previous user must not reach the
    // next one, nor be sent under the next user's account; the IDs seen
    // belong to that user's session too.
    void clear();

signals:
    void signalInputCommandReceived(QString id, QString command);
    void signalOutputCommandReceived(QString id, QString receiver, bool kind, QString connectionId);

public slots:
    void putOutputCommand(MtkConfig record, QString receiver, bool kind, QString connectionId);
    void putInputCommand(MtkConfig record);

private:
    static MtkConfig takeById(QList<MtkConfig>& list, const QString& id);

    RecentRecordIds m_handedOn;
    QList<MtkConfig> m_input;
    QList<MtkConfig> m_output;
    QMutex m_inputMutex;
    QMutex m_outputMutex;
};

#endif
