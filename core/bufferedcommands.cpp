#include "bufferedcommands.h"

#include "buildconfig.h"
#include "deliverytimings.h"
#include "iocommandstower.h"
#include "networkutilities.h"
#include "ombrixaccount.h"
#include "threadpoolcapacity.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QtConcurrent>

namespace {

const char WebUser[] = "webuser";
const char PartCommand[] = "User::bufferedCommand";
const char NotifyKey[] = "notifymessageid";
const char SenderKey[] = "Ombrix::sender";
const char ConnectionIdKey[] = "Ombrix::connectionID";

int percentOf(int part, int last)
{
    // A record of one part: its only part is also its last.
    if (last <= 0)
        return 100;
    return static_cast<int>(static_cast<double>(part) / last * 100);
}

// Decimal text; anything else reads as 0.
int number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

BufferedCommands::Environment withLinks(BufferedCommands::Environment environment)
{
    if (!environment.links)
        environment.links = std::make_shared<HostPeerLinks>();
    return environment;
}

} // namespace

QString BufferedCommands::defaultWebUrl()
{
    return QStringLiteral("http://") + BuildConfig::webHost() + QStringLiteral("/webconversation/conversationcommands.aspx");
}

BufferedCommands::BufferedCommands(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(withLinks(std::move(environment)))
{
    m_progress.setReporter([this](const QMap<QString, QVariant>& table) {
        if (VSignalsDispatcher* dispatcher = m_environment.dispatcher)
            dispatcher->broadcastToPlugins(QStringLiteral("updateCommandProgress"), table);
    });
}

BufferedCommands::~BufferedCommands()
{
    {
        QMutexLocker locker(&m_queueMutex);
        m_destroying = true;
        m_stop = true;
        ++m_session;
        m_wake.wakeAll();
    }
    {
        QMutexLocker locker(&m_peerMutex);
        m_ackArrived.wakeAll();
    }
    // A job may be inside a bounded network call; it ends right after.
    QMutexLocker locker(&m_queueMutex);
    while (m_jobs > 0)
        m_wake.wait(&m_queueMutex);
}

QString BufferedCommands::ownUserName()
{
    const QSharedPointer<OmbrixAccount> account =
        m_environment.account ? m_environment.account() : QSharedPointer<OmbrixAccount>();
    return account ? account->getUserName() : QString();
}

QString BufferedCommands::fileName(const QString& user)
{
    return OutgoingQueues::fileName(user);
}

void BufferedCommands::add(QString receiver, MtkConfig record)
{
    if (receiver.isEmpty() || record.size() == 0) {
        qWarning() << "BufferedCommands: a record without receiver or content is dropped";
        return;
    }
    const QString user = ownUserName();
    if (user.isEmpty()) {
        qWarning() << "BufferedCommands: nobody is logged in; the record for" << receiver << "is dropped";
        return;
    }
    const QByteArray bytes = record.SerializeConfigBinary();
    OutgoingQueues::Save save;
    {
        QMutexLocker locker(&m_queueMutex);
        if (m_destroying)
            return;
        // Before load, the records already in the file come first, so the
        // save below keeps them.
        QStringList counted = bindLocked(user);
        save = m_queues.appendLater(receiver, record, bytes);
        if (record.CheckKeyExist(QLatin1String(NotifyKey)))
            counted << record.gv(QLatin1String(NotifyKey));
        m_progress.add(counted);
        if (!m_stop)
            startSenderLocked(receiver);
    }
    // Written outside the queue lock while the record already travels; add
    // returns once the file holds it (a kill from then on loses nothing) and
    // is on the disk. Its removal after delivery is a newer state of the
    // file, which this one, however late, never overwrites.
    m_queues.place(save);
    m_queues.sync(save);
    m_progress.publish();
}

void BufferedCommands::load()
{
    const QString user = ownUserName();
    if (user.isEmpty()) {
        qWarning() << "BufferedCommands: nobody is logged in; nothing to load";
        return;
    }
    {
        QMutexLocker locker(&m_queueMutex);
        if (m_destroying)
            return;
        // After a reconnection the same user's queues are already here; read
        // again, they would count progress twice and pull the head from
        // under a job.
        m_progress.add(bindLocked(user));
        m_stop = false;
        for (auto it = m_queues.all().constBegin(); it != m_queues.all().constEnd(); ++it) {
            if (!it->isEmpty())
                startSenderLocked(it.key());
        }
    }
    m_progress.publish();
}

void BufferedCommands::stop()
{
    emit signalStop();
    {
        QMutexLocker locker(&m_queueMutex);
        m_stop = true;
        m_queues.clear();
        ++m_session;
        m_progress.clear();
        m_wake.wakeAll();
    }
    // Jobs waiting for an acknowledgement give up now; the file keeps their records.
    QMutexLocker locker(&m_peerMutex);
    m_ackArrived.wakeAll();
}

QMap<QString, QList<MtkConfig>> BufferedCommands::queues()
{
    QMutexLocker locker(&m_queueMutex);
    return m_queues.all();
}

bool BufferedCommands::isSending()
{
    QMutexLocker locker(&m_queueMutex);
    return m_jobs > 0;
}

QStringList BufferedCommands::bindLocked(const QString& user)
{
    if (m_queues.user() == user)
        return QStringList();
    m_progress.clear();
    ++m_session;
    m_wake.wakeAll();
    m_queues.bind(user);
    QStringList counted;
    for (const QList<MtkConfig>& queue : m_queues.all()) {
        for (const MtkConfig& record : queue) {
            if (record.CheckKeyExist(QLatin1String(NotifyKey)))
                counted << record.gv(QLatin1String(NotifyKey));
        }
    }
    return counted;
}

void BufferedCommands::startSenderLocked(const QString& receiver)
{
    // One job per receiver, also across log-out and log-in: a job still
    // finishing for the last session carries on with the new one.
    if (m_destroying || m_active.contains(receiver))
        return;
    ensureThreadPoolCapacity();
    m_active.insert(receiver);
    ++m_jobs;
    m_senders.insert(receiver, QtConcurrent::run(this, &BufferedCommands::sendCommands, receiver));
}

bool BufferedCommands::sessionEnded(quint64 session) const
{
    return m_stop || m_destroying || m_session != session;
}

void BufferedCommands::pause(int ms, quint64 session)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker locker(&m_queueMutex);
    while (!sessionEnded(session) && !deadline.hasExpired())
        m_wake.wait(&m_queueMutex, deadline);
}

void BufferedCommands::sendCommands(QString receiver)
{
    for (;;) {
        MtkConfig record;
        QByteArray bytes;
        QString user;
        quint64 session = 0;
        {
            // The check and the copy in one step: a stop in between must not
            // leave an empty queue to copy from.
            QMutexLocker locker(&m_queueMutex);
            if (m_stop || m_destroying || m_queues.user().isEmpty() || !m_queues.head(receiver, &record, &bytes)) {
                m_active.remove(receiver);
                --m_jobs;
                m_wake.wakeAll();
                return;
            }
            user = m_queues.user();
            session = m_session;
        }
        const Outcome outcome = deliver(receiver, record, bytes, user, session);
        if (outcome == Outcome::Delivered)
            removeDelivered(user, receiver, record);
        uploadProgress(receiver, 0);
        // A failed web post is tried again at once; a record the exchange
        // store refused waits a little, since the server is likely down.
        if (outcome == Outcome::NotDelivered && receiver != QLatin1String(WebUser))
            pause(DeliveryTimings::get().fallbackRetry, session);
    }
}

BufferedCommands::Outcome BufferedCommands::deliver(const QString& receiver, const MtkConfig& record,
                                                    const QByteArray& bytes, const QString& user, quint64 session)
{
    if (receiver == QLatin1String(WebUser))
        return postToWeb(record) ? Outcome::Delivered : Outcome::NotDelivered;
    const Outcome outcome = sendParts(receiver, record, bytes, session);
    if (outcome != Outcome::NotDelivered)
        return outcome;
    if (sessionEnded(session))
        return Outcome::Aborted;
    // Stored before it leaves the file: a record handed to the in-memory
    // exchange queue would be lost if the program ended first.
    return storeInExchange(receiver, record, user) ? Outcome::Delivered : Outcome::NotDelivered;
}

BufferedCommands::Outcome BufferedCommands::sendParts(const QString& receiver, const MtkConfig& record,
                                                      const QByteArray& bytes, quint64 session)
{
    const int last = (bytes.size() - 1) / PartSize;
    const QString peer = receiver.toLower();
    BufferedPeerLinks* peerLinks = m_environment.links.get();
    uploadProgress(receiver, 100);

    QString connectionId;
    {
        QMutexLocker locker(&m_peerMutex);
        connectionId = m_connectionIds.value(peer);
    }
    if (connectionId.isEmpty() || !peerLinks->isConnectionActive(connectionId)) {
        m_progress.announce();
        connectionId = peerLinks->createConnection(receiver);
        QMutexLocker locker(&m_peerMutex);
        if (connectionId.isEmpty())
            m_connectionIds.remove(peer);
        else
            m_connectionIds.insert(peer, connectionId);
    }
    if (sessionEnded(session))
        return Outcome::Aborted;
    if (connectionId.isEmpty())
        return Outcome::NotDelivered;

    const QString commandId = record.gv(QStringLiteral("ID"));
    MtkConfig next = partRecord(commandId, bytes, 0);
    for (int part = 0; part <= last; ++part) {
        uploadProgress(receiver, percentOf(part, last));
        const MtkConfig current = next;
        const QString partId = current.gv(QStringLiteral("ID"));
        peerLinks->sendCommand(current, receiver, connectionId);
        qDebug().noquote() << "command sended User::bufferedCommand id: " + partId;
        // Made while this one travels, so an acknowledgement is answered at once.
        if (part < last)
            next = partRecord(commandId, bytes, part + 1);
        const Outcome acknowledged = waitForAck(receiver, partId, session);
        qDebug().noquote() << "response table for id " + partId + " result "
                + (acknowledged == Outcome::Delivered ? QStringLiteral("true") : QStringLiteral("false"));
        if (acknowledged != Outcome::Delivered)
            return acknowledged;
    }
    return Outcome::Delivered;
}

MtkConfig BufferedCommands::partRecord(const QString& commandId, const QByteArray& bytes, int part)
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QLatin1String(PartCommand));
    record.sv(QStringLiteral("commandid"), commandId);
    record.sv(QStringLiteral("part"), QString::number(part));
    record.sv(QStringLiteral("totalsize"), QString::number((bytes.size() - 1) / PartSize));
    record.SetValue(QStringLiteral("data"), bytes.mid(part * PartSize, PartSize));
    return record;
}

BufferedCommands::Outcome BufferedCommands::waitForAck(const QString& receiver, const QString& partId,
                                                       quint64 session)
{
    const QString peer = receiver.toLower();
    QDeadlineTimer deadline(DeliveryTimings::get().ackWait);
    QMutexLocker locker(&m_peerMutex);
    for (;;) {
        // After a log-out the record stays queued, whatever comes back.
        if (sessionEnded(session))
            return Outcome::Aborted;
        // Only the last acknowledged part is kept per peer, so an older
        // acknowledgement never answers a newer part.
        if (m_acknowledgements.value(peer) == partId)
            return Outcome::Delivered;
        if (deadline.hasExpired())
            return Outcome::NotDelivered;
        m_ackArrived.wait(&m_peerMutex, deadline);
    }
}

bool BufferedCommands::storeInExchange(const QString& receiver, const MtkConfig& record, const QString& user)
{
    const QSharedPointer<OmbrixAccount> account =
        m_environment.account ? m_environment.account() : QSharedPointer<OmbrixAccount>();
    // Never under somebody else's name.
    if (!account || account->getUserName() != user)
        return false;
    return VServerCommands::sendExchangeCommand(receiver, record, account);
}

bool BufferedCommands::postToWeb(const MtkConfig& record)
{
    // The text form is pure ASCII, so reading it as Latin-1 loses nothing.
    const QByteArray encoded = record.SerializeConfig().toLatin1().toBase64();
    return NetworkUtilities::postFileToUrl(m_environment.webUrl, encoded, QStringLiteral("command"));
}

void BufferedCommands::removeDelivered(const QString& user, const QString& receiver, const MtkConfig& record)
{
    {
        QMutexLocker locker(&m_queueMutex);
        const bool held = m_queues.user() == user;
        if (!m_queues.remove(user, receiver, record) || !held)
            return;
        if (record.CheckKeyExist(QLatin1String(NotifyKey)))
            m_progress.reduce(record.gv(QLatin1String(NotifyKey)), 100);
    }
    m_progress.publish();
}

void BufferedCommands::onBufferedCommand(MtkConfig record)
{
    const QString sender = record.gv(QLatin1String(SenderKey));
    if (sender.isEmpty()) {
        qDebug() << "BufferedCommands: a part without sender is dropped";
        return;
    }
    const QString peer = sender.toLower();
    const QString connectionId = record.gv(QLatin1String(ConnectionIdKey));

    if (record.CheckKeyExist(QStringLiteral("response"))) {
        {
            QMutexLocker locker(&m_peerMutex);
            m_acknowledgements.insert(peer, record.gv(QStringLiteral("ID")));
        }
        // Woken with the lock free, so the sender runs at once instead of
        // waking only to wait for the lock.
        m_ackArrived.wakeAll();
        return;
    }

    PartReassembly::Part part;
    part.index = number(record.gv(QStringLiteral("part")));
    part.last = number(record.gv(QStringLiteral("totalsize")));
    part.commandId = record.gv(QStringLiteral("commandid"));
    part.data = record.GetValue(QStringLiteral("data"));
    // Anything but what one of our senders sends is not acknowledged, so
    // that sender falls back to the exchange store.
    if (!PartReassembly::isWellFormed(part)) {
        qDebug() << "BufferedCommands: part" << part.index << "of" << part.last << "with" << part.data.size()
                 << "bytes from" << sender << "refused";
        m_reassembly.forget(peer, part.commandId);
        return;
    }

    downloadProgress(sender, percentOf(part.index, part.last));
    if (!connectionId.isEmpty()) {
        QMutexLocker locker(&m_peerMutex);
        m_connectionIds.insert(peer, connectionId);
    }
    MtkConfig rebuilt;
    QString damage;
    const PartReassembly::Result taken = m_reassembly.take(peer, part, &rebuilt, &damage);
    if (taken == PartReassembly::Result::Refused) {
        qDebug() << "BufferedCommands: part" << part.index << "of" << part.last << "from" << sender
                 << "does not follow what came before; refused";
        return;
    }
    if (taken == PartReassembly::Result::Damaged) {
        qDebug() << "BufferedCommands: the record" << part.commandId << "from" << sender
                 << "does not rebuild (" << damage << "); not acknowledged";
        return;
    }

    if (part.index == part.last)
        downloadProgress(sender, 0);
    if (taken == PartReassembly::Result::Complete) {
        // A record sent again (its sender stopped before it could forget it,
        // or it came through the exchange store too) is still acknowledged;
        // the mailbox hands it on once.
        rebuilt.sv(QLatin1String(SenderKey), sender);
        // As for any record from a peer: plug-in commands only. A host command
        // ("Local::...") from a peer would act on this client; it is taken
        // (and acknowledged, so it does not come again through the store) but
        // not handed on.
        const QString command = rebuilt.gv(QStringLiteral("command"));
        if (!command.contains(QLatin1String(":::"))) {
            qDebug() << "BufferedCommands: the record" << command << "from" << sender
                     << "is not a plug-in command; dropped";
        } else if (IOCommandsTower* mailbox = m_environment.inputMailbox) {
            mailbox->putInputCommand(rebuilt);
        }
    }
    acknowledge(sender, connectionId, record.gv(QStringLiteral("ID")));
}

void BufferedCommands::acknowledge(const QString& sender, const QString& connectionId, const QString& partId)
{
    MtkConfig ack;
    ack.sv(QStringLiteral("ID"), partId);
    ack.sv(QStringLiteral("response"), QStringLiteral("ok"));
    ack.sv(QStringLiteral("command"), QLatin1String(PartCommand));
    m_environment.links->sendCommand(ack, sender, connectionId);
}

void BufferedCommands::uploadProgress(const QString& user, int percent)
{
    if (VSignalsDispatcher* dispatcher = m_environment.dispatcher)
        dispatcher->userUploadProgress(user, percent);
}

void BufferedCommands::downloadProgress(const QString& user, int percent)
{
    if (VSignalsDispatcher* dispatcher = m_environment.dispatcher)
        dispatcher->userDownloadProgress(user, percent);
}
