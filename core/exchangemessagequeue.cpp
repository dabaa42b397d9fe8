/*
 * Runs the delivery loop of ExchangeMessageQueue on its own thread: callers queue records with
 * their receiver folded in, deliverHead sends the head through the injected sender with the mutex
 * released, and the loop rests on m_rest until maySend or a stop. Atomic flags steer the loop from
 * other threads, and m_generation lets clear() discard a delivery that was in flight.
 */
#include "exchangemessagequeue.h"

#include "waitmsec.h"

#include <QMutexLocker>

namespace {
const char ReceiverKey[] = "exchangecommandreceiver";
const int StopPollMs = 100;
} // namespace

ExchangeMessageQueue::ExchangeMessageQueue(QObject* parent, Sender sender)
    : QThread(parent)
    , m_sender(std::move(sender))
{
}

ExchangeMessageQueue::~ExchangeMessageQueue()
{
    m_enabled = false;
    m_stop = true;
    m_rest.wake();
    wait();
}

void ExchangeMessageQueue::enqueue(MtkConfig record, const QString& receiver)
{
    // The receiver rides inside the record under ReceiverKey, so one list holds both; deliverHead
    // takes it out before sending.
    record.sv(QLatin1String(ReceiverKey), receiver, true);
    {
        QMutexLocker locker(&m_mutex);
        m_queue.append(record);
    }
    m_rest.wake();
}

void ExchangeMessageQueue::setAccount(const QSharedPointer<OmbrixAccount>& account)
{
    {
        QMutexLocker locker(&m_mutex);
        m_account = account;
    }
    m_rest.wake();
}

void ExchangeMessageQueue::enableChecking()
{
    // The stop flag is left alone: clearing it here could cancel a stop that
    // is being waited for.
    m_enabled = true;
    m_rest.wake();
}

void ExchangeMessageQueue::stopChecking()
{
    slotStopChecking();
}

void ExchangeMessageQueue::clear()
{
    QMutexLocker locker(&m_mutex);
    m_queue.clear();
    m_account.clear();
    ++m_generation;
}

int ExchangeMessageQueue::count()
{
    QMutexLocker locker(&m_mutex);
    return m_queue.size();
}

void ExchangeMessageQueue::start(Priority priority)
{
    if (isRunning())
        return;
    m_stop = false;
    QThread::start(priority);
}

void ExchangeMessageQueue::run()
{
    slotStartChecking();
}

void ExchangeMessageQueue::slotStartChecking()
{
    m_running = true;
    while (!m_stop) {
        // Delivers until the queue is empty or lacks an account or sender; a stop is seen after
        // each delivery, not during one.
        while (m_enabled && deliverHead()) {
            if (m_stop) {
                m_running = false;
                return;
            }
        }
        if (m_stop)
            break;
        m_rest.rest(QDeadlineTimer(QDeadlineTimer::Forever), [this] { return m_stop || maySend(); });
    }
    m_running = false;
}

void ExchangeMessageQueue::slotStopChecking()
{
    m_enabled = false;
    m_stop = true;
    m_rest.wake();
    // Waiting here on the loop's own thread would never end.
    if (QThread::currentThread() == this)
        return; // the loop itself asked: it sees the flag when this returns
    // Returns at once when the thread was never started, since both are then false.
    while (m_running || isRunning())
        waitMsec(StopPollMs);
}

bool ExchangeMessageQueue::maySend()
{
    QMutexLocker locker(&m_mutex);
    return m_enabled && !m_queue.isEmpty() && m_account && m_sender;
}

bool ExchangeMessageQueue::deliverHead()
{
    MtkConfig copy;
    QSharedPointer<OmbrixAccount> account;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (m_queue.isEmpty() || !m_account || !m_sender)
            return false;
        copy = m_queue.first();
        account = m_account;
        generation = m_generation;
    }

    const QString receiver = copy.gv(QLatin1String(ReceiverKey));
    copy.RemoveKey(QLatin1String(ReceiverKey));
    // The server request blocks; the mutex is free meanwhile so that
    // enqueue never waits for the network.
    const bool stored = m_sender(receiver, copy, account);

    QMutexLocker locker(&m_mutex);
    // With [A, B] and A in flight, clear() leaves [] and a new C may be at the head; removing the
    // head would drop C.
    if (generation != m_generation)
        return true; // cleared at log-out: the head is no longer this record
    m_queue.removeFirst();
    // A refused record moves to the tail: [A, B] with A refused becomes [B, A], receiver key
    // restored.
    if (!stored) {
        copy.sv(QLatin1String(ReceiverKey), receiver, true);
        m_queue.append(copy);
    }
    return true;
}
