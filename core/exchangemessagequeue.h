#ifndef EXCHANGEMESSAGEQUEUE_H
#define EXCHANGEMESSAGEQUEUE_H

#include "interruptiblerest.h"
#include "mtkconfig.h"

#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class OmbrixAccount;

// Delivers records to other users through the server's exchange store, one
// after another, until the server accepts each. A refused record goes to the
// tail and is tried again after the records behind it, without a pause; the
// loop rests only when there is nothing to send or it may not send, until a
// record, the account, the go-ahead or a stop comes.
//
// Life cycle per login: start(), 30 ms later enableChecking(); at log-out
// stopChecking(), then clear() so the next user never sends what this one
// queued. Records queued between log-out and the next login are kept.
class ExchangeMessageQueue : public QThread
{
    Q_OBJECT

public:
    // Blocks until the server has answered; true when it stored the record.
    using Sender = std::function<bool(const QString& receiver, const MtkConfig& record,
                                      const QSharedPointer<OmbrixAccount>& account)>;

    // The production sender: VServerCommands::sendExchangeCommand. Kept out of
    // this class's own file so that a queue built with another sender does not
    // pull in the network layer.
    static Sender serverSender();

    explicit ExchangeMessageQueue(QObject* parent = nullptr, Sender sender = serverSender());
    // Stops the loop and waits for the thread.
    ~ExchangeMessageQueue() override;

    void enqueue(MtkConfig record, const QString& receiver);
    // The account records are sent with; without one nothing is sent.
    void setAccount(const QSharedPointer<OmbrixAccount>& account);
    void enableChecking();
    void stopChecking();
    // Drops every queued record and the account. A delivery in progress is
    // not retried if it fails.
    void clear();
    int count();

    // Clears a stop left over from the previous session before the thread
    // starts; run() does not clear it, so a stop that comes before the loop
    // has begun is kept and ends the loop at once.
    void start(Priority priority = InheritPriority);

public slots:
    void slotStartChecking();
    // Returns only once the loop has handled its current delivery and the
    // thread has ended (or at once when it was never started).
    void slotStopChecking();

protected:
    void run() override;

private:
    // Sends the head of the queue; false when there was nothing to send.
    bool deliverHead();
    bool maySend();

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_enabled{false};
    QMutex m_mutex;
    QList<MtkConfig> m_queue;

    QSharedPointer<OmbrixAccount> m_account;
    quint64 m_generation = 0; // bumped by clear(), under the mutex
    Sender m_sender;
    InterruptibleRest m_rest;
};

#endif
