#include "mondrelconnection.h"

#include "connectionanchor.h"
#include "connectioninbox.h"
#include "mondreltimeouts.h"

#include <QDebug>
#include <QMetaMethod>

namespace {

const QString IdKey = QStringLiteral("ID");

} // namespace

MondrelConnection::MondrelConnection(QObject* parent)
    : QObject(parent)
    , m_inbox(std::make_shared<ConnectionInbox>())
    , m_anchor(std::make_shared<ConnectionAnchor>(this))
    , m_lastActiveMs(QDateTime::currentMSecsSinceEpoch())
    , m_host(nullptr)
    , m_ended(false)
    , m_receiverConnects(0)
{
}

MondrelConnection::~MondrelConnection()
{
    detachAnchor();
    // Callers still blocked in a wait hold the inbox; let them return.
    m_inbox->close();
}

void MondrelConnection::detachAnchor()
{
    m_anchor->detach();
}

bool MondrelConnection::onIoThread() const
{
    return false;
}

void MondrelConnection::postToIo(std::function<void()> job)
{
    job();
}

void MondrelConnection::pushCommand(const MtkConfig& record)
{
    if (!isConnected())
        return;
    writeRecord(record);
}

MtkConfig MondrelConnection::sendCommand(const MtkConfig& record, int ms)
{
    if (onIoThread()) {
        qDebug() << "MondrelConnection: sendCommand on the io thread refused, it would wait for itself";
        return MtkConfig();
    }
    if (!isConnected())
        return MtkConfig();
    MtkConfig request = record;
    QString id = request.gv(IdKey);
    if (id.isEmpty())
        id = request.SetID();
    const int limit = ms < 0 ? MondrelTimeouts::get().sendCeiling : ms;
    std::shared_ptr<ConnectionInbox> inbox = m_inbox;
    // Registered before the request leaves, so even an instant reply finds its waiter.
    ConnectionInbox::WaiterPtr waiter = inbox->expect(id);
    if (!waiter)
        return MtkConfig();
    if (!writeRecord(request)) {
        inbox->withdraw(waiter);
        return MtkConfig();
    }
    return inbox->wait(waiter, limit);
}

MtkConfig MondrelConnection::getCommand(const QString& id, int ms)
{
    std::shared_ptr<ConnectionInbox> inbox = m_inbox;
    MtkConfig held;
    if (ms <= 0 || onIoThread()) {
        // Answering from what is held never blocks, so the io thread may do it too.
        if (!inbox->take(id, &held) && ms > 0)
            qDebug() << "MondrelConnection: getCommand waiting on the io thread refused, it would wait for itself";
        return held;
    }
    bool found = false;
    ConnectionInbox::WaiterPtr waiter = inbox->takeOrExpect(id, &held, &found);
    if (found || !waiter)
        return held;
    return inbox->wait(waiter, ms);
}

int MondrelConnection::waitingCallers() const
{
    return m_inbox->waiting();
}

void MondrelConnection::setNotificationHost(IVHost* host)
{
    m_host = host;
}

IVHost* MondrelConnection::notificationHost() const
{
    return m_host;
}

QDateTime MondrelConnection::getLastActiveSocketTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_lastActiveMs.load());
}

void MondrelConnection::setLastActiveSocketTime(const QDateTime& time)
{
    m_lastActiveMs = time.toMSecsSinceEpoch();
}

void MondrelConnection::connectNotify(const QMetaMethod& signal)
{
    if (signal != QMetaMethod::fromSignal(&MondrelConnection::signalCommandReceived))
        return;
    // Repeated on the io strand, in order with the records still arriving.
    ++m_receiverConnects;
    m_inbox->requestRepeat();
    std::shared_ptr<ConnectionAnchor> guard = m_anchor;
    postToIo([guard] { guard->announceHeld(); });
}

void MondrelConnection::recordArrived(const MtkConfig& record)
{
    // The anchor emits, checking after each signal that this object survived it.
    m_anchor->recordArrived(record);
}

QList<QPair<QString, QString>> MondrelConnection::admit(const MtkConfig& record)
{
    markActive();
    const QString id = record.gv(IdKey);
    // Qt is asked before the inbox is locked: no lock of ours is held while
    // Qt takes its own (connectNotify, which takes ours, may run under Qt's).
    const quint64 connects = m_receiverConnects.load();
    const bool receiver = isSignalConnected(QMetaMethod::fromSignal(&MondrelConnection::signalCommandReceived));
    return m_inbox->offer(record, id, receiver,
                          [this, connects] { return m_receiverConnects.load() != connects; });
}

void MondrelConnection::linkEnded()
{
    if (m_ended.exchange(true))
        return;
    m_inbox->close();
    emit signalConnectionEnded();
}

void MondrelConnection::markActive()
{
    m_lastActiveMs = QDateTime::currentMSecsSinceEpoch();
}
