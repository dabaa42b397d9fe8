#ifndef MONDRELCONNECTION_H
#define MONDRELCONNECTION_H

#include "mondrel_global.h"
#include "mtkconfig.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class IVHost;
class ConnectionInbox;
class ConnectionAnchor;

// What TCP and UDP links have in common: records kept by "ID" until taken,
// replies matched to waiting senders, and the two signals. Every wait is
// completed by the io thread through a condition variable, so no call
// depends on the caller's event loop. A link has no thread-affine children:
// callers move it between threads and may destroy it on any thread.
class MONDREL_EXPORT MondrelConnection : public QObject
{
    Q_OBJECT

public:
    explicit MondrelConnection(QObject* parent = nullptr);
    ~MondrelConnection() override;

    virtual bool isConnected() const = 0;
    // Idempotent, any thread; signalConnectionEnded() follows once.
    virtual void disconnectFromHost() = 0;

    // Queues the record and returns; dropped on a closed link.
    void pushCommand(const MtkConfig& record);
    // Sends the record and waits for the record with the same "ID". Empty on
    // time-out or a closed link. ms < 0 means the library's own ceiling.
    MtkConfig sendCommand(const MtkConfig& record, int ms);
    // Takes the held record with that "ID", waiting up to ms for it.
    MtkConfig getCommand(const QString& id, int ms);
    // How many callers of sendCommand and getCommand wait for a record now;
    // lets a test know a caller waits before the record is sent.
    int waitingCallers() const;

    // The other end proved who it is (it logged in or signed a challenge of
    // ours): larger records are taken from it from now on. Any thread; a
    // link whose own checks already tell may ignore it.
    virtual void setPeerVerified() {}

    void setNotificationHost(IVHost* host);
    IVHost* notificationHost() const;

    // When a record last crossed the socket, either way; heart-beats do not
    // count, so a link kept up only by them still shows as idle.
    QDateTime getLastActiveSocketTime() const;
    void setLastActiveSocketTime(const QDateTime& time);

signals:
    // On the io thread, once per record that no waiter claimed; ID first.
    void signalCommandReceived(QString id, QString command);
    // Once per link end, a local disconnect included.
    void signalConnectionEnded();

protected:
    void connectNotify(const QMetaMethod& signal) override;

    // Transport side, implemented by the links.
    virtual bool writeRecord(const MtkConfig& record) = 0;
    // True on the thread that runs the transport's io handlers; blocking
    // calls made there fail at once, since they would wait for themselves.
    virtual bool onIoThread() const;
    // Runs job on the transport's io strand (the default runs it at once);
    // used to repeat announcements when a receiver connects late.
    virtual void postToIo(std::function<void()> job);

    // Called by the transport on the io thread.
    void recordArrived(const MtkConfig& record);
    // Called by the transport once the link is gone; wakes every waiter.
    void linkEnded();
    void markActive();

    // The io side reaches this object only through the anchor, which stops
    // forwarding once the object is being destroyed (see connectionanchor.h).
    std::shared_ptr<ConnectionAnchor> anchor() const { return m_anchor; }
    // Derived destructors call this first, so no io callback runs into a
    // half-destroyed object; waits for a callback already running.
    void detachAnchor();

private:
    friend class ConnectionAnchor;
    // Files an arrived record and returns the announcements it releases.
    QList<QPair<QString, QString>> admit(const MtkConfig& record);

    // Shared so that a waiting caller keeps it alive however the link ends.
    std::shared_ptr<ConnectionInbox> m_inbox;
    std::shared_ptr<ConnectionAnchor> m_anchor;
    std::atomic<qint64> m_lastActiveMs;
    std::atomic<IVHost*> m_host;
    std::atomic<bool> m_ended;
    std::atomic<quint64> m_receiverConnects;
};

#endif
