#ifndef BUFFEREDCOMMANDS_H
#define BUFFEREDCOMMANDS_H

#include "bufferedpeerlinks.h"
#include "commandprogress.h"
#include "mtkconfig.h"
#include "outgoingqueues.h"
#include "partreassembly.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class IOCommandsTower;
class OmbrixAccount;
class VSignalsDispatcher;

// Delivers records to other users reliably. Each receiver has a queue, kept
// in the user's "bufferedcommands.bff" (add returns once the file holds the
// record; the job may send it while the file is written), and one pool job
// that sends it in order: a record for a peer goes in 65536-byte "User::bufferedCommand"
// parts, each acknowledged before the next; one that cannot go that way is
// stored in the server's exchange store; one for "webuser" is posted to the
// web server. A record leaves the queue and the file only once it was
// acknowledged, stored or posted (OutgoingQueues keeps them). The same
// object acknowledges the parts peers send, has their records rebuilt
// (PartReassembly) and puts them into the input mailbox.
//
// The queues belong to the logged-in user: the first add or load after a
// log-in reads that user's file, and stop ends the session.
class BufferedCommands : public QObject
{
    Q_OBJECT

public:
    static constexpr int PartSize = PartReassembly::PartSize;

    // What the senders need of the rest of the client, given once by whoever
    // makes them (the hub gives its own). Any may be null; without links no
    // connection can be had, so records for peers go to the exchange store.
    struct Environment
    {
        std::function<QSharedPointer<OmbrixAccount>()> account;
        VSignalsDispatcher* dispatcher = nullptr;
        IOCommandsTower* inputMailbox = nullptr;
        std::shared_ptr<BufferedPeerLinks> links;
        QString webUrl;
    };
    // The web server's page for records to "webuser".
    static QString defaultWebUrl();

    explicit BufferedCommands(Environment environment, QObject* parent = nullptr);
    // Ends the session and waits for the sender jobs.
    ~BufferedCommands() override;

    void add(QString receiver, MtkConfig record);
    void load();
    void stop();
    // A "User::bufferedCommand" record from a peer, tagged with
    // "Ombrix::sender" and "Ombrix::connectionID"; any thread.
    void onBufferedCommand(MtkConfig record);

    // The queued records, oldest first, per receiver.
    QMap<QString, QList<MtkConfig>> queues();
    QMap<QString, int> progress() { return m_progress.table(); }
    bool isSending();

    static QString fileName(const QString& user);

signals:
    void signalStop();

private:
    enum class Outcome { Delivered, NotDelivered, Aborted };

    void sendCommands(QString receiver);
    // bytes: the record's SerializeConfigBinary(), as the queue keeps it.
    Outcome deliver(const QString& receiver, const MtkConfig& record, const QByteArray& bytes, const QString& user,
                    quint64 session);
    Outcome sendParts(const QString& receiver, const MtkConfig& record, const QByteArray& bytes, quint64 session);
    // The "User::bufferedCommand" record of that part of bytes.
    static MtkConfig partRecord(const QString& commandId, const QByteArray& bytes, int part);
    Outcome waitForAck(const QString& receiver, const QString& partId, quint64 session);
    bool storeInExchange(const QString& receiver, const MtkConfig& record, const QString& user);
    bool postToWeb(const MtkConfig& record);
    void removeDelivered(const QString& user, const QString& receiver, const MtkConfig& record);
    void pause(int ms, quint64 session);
    bool sessionEnded(quint64 session) const;

    // With the queue mutex held.
    QStringList bindLocked(const QString& user);
    void startSenderLocked(const QString& receiver);

    void acknowledge(const QString& sender, const QString& connectionId, const QString& partId);
    void uploadProgress(const QString& user, int percent);
    void downloadProgress(const QString& user, int percent);
    QString ownUserName();

    const Environment m_environment;

    // Queues and senders, under the queue mutex.
    QMutex m_queueMutex;
    QWaitCondition m_wake; // ends pauses early, and tells the destructor a job ended
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_destroying{false};
    std::atomic<quint64> m_session{0}; // changes whenever the queues stop being what a job took from
    int m_jobs = 0;                     // started and not yet ended
    QMap<QString, QFuture<void>> m_senders;
    QSet<QString> m_active; // receivers whose job has not decided to end
    OutgoingQueues m_queues; // and the logged-in user's file, whose writes lock themselves

    // What peers send, under the peer mutex; user names folded to lower case.
    QMutex m_peerMutex;
    QWaitCondition m_ackArrived;
    QMap<QString, QString> m_acknowledgements;
    QMap<QString, QString> m_connectionIds;
    PartReassembly m_reassembly; // safe on its own

    CommandProgress m_progress;
};

#endif
