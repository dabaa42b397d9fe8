#include "bufferedservercommands.h"

#include "deliverytimings.h"
#include "networkutilities.h"
#include "ombrixaccount.h"
#include "queuefile.h"
#include "serviceport.h"
#include "tcpconnection.h"
#include "threadpoolcapacity.h"
#include "vcommonoperations.h"
#include "vsignalsdispatcher.h"
#include "vutilities.h"

#include <QDataStream>
#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSet>
#include <QtConcurrent>

namespace {

const char WebUser[] = "webuser";
const char RecipientKey[] = "bufferedmessagerecepient";
const char MainConnectionKey[] = "sendUsingMainConnection";
// A user name can hold no line break, so this never names a recipient.
const char MainConnectionLane[] = "\nmain connection";

// Records of one lane keep their order: while one of them cannot go, the
// ones behind it in the same lane wait, the others go on.
QString laneOf(const MtkConfig& record)
{
    if (record.CheckKeyExist(QLatin1String(MainConnectionKey)))
        return QLatin1String(MainConnectionLane);
    return record.gv(QLatin1String(RecipientKey)).toLower();
}

} // namespace

BufferedServerCommands::BufferedServerCommands(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

BufferedServerCommands::~BufferedServerCommands()
{
    QMutexLocker locker(&m_mutex);
    m_destroying = true;
    m_stop = true;
    ++m_session;
    m_wake.wakeAll();
    // The job may be inside a bounded network call; it ends right after.
    while (m_active)
        m_wake.wait(&m_mutex);
}

QSharedPointer<OmbrixAccount> BufferedServerCommands::account()
{
    return m_environment.account ? m_environment.account() : QSharedPointer<OmbrixAccount>();
}

QString BufferedServerCommands::fileName(const QString& user)
{
    return VCommonOperations::userStorageFolder(user)
        + QStringLiteral("/bufferedservercommands.bff");
}

void BufferedServerCommands::add(QString recipient, MtkConfig record)
{
    if (recipient.isEmpty()) {
        qWarning() << "BufferedServerCommands: a record without recipient is dropped";
        return;
    }
    record.sv(QLatin1String(RecipientKey), recipient);
    append(record);
}

void BufferedServerCommands::addMainServerCommand(MtkConfig record)
{
    record.sv(QLatin1String(MainConnectionKey), QStringLiteral("true"));
    append(record);
}

void BufferedServerCommands::append(MtkConfig record)
{
    const QSharedPointer<OmbrixAccount> own = account();
    const QString user = own ? own->getUserName() : QString();
    if (user.isEmpty()) {
        qWarning() << "BufferedServerCommands: nobody is logged in; the record is dropped";
        return;
    }
    QMutexLocker locker(&m_mutex);
    if (m_destroying)
        return;
    // Before load, the records already in the file come first, so the save
    // below keeps them.
    bindLocked(user);
    m_queue.append(record);
    saveLocked();
    if (!m_stop)
        startSenderLocked();
}

void BufferedServerCommands::load()
{
    const QSharedPointer<OmbrixAccount> own = account();
    const QString user = own ? own->getUserName() : QString();
    if (user.isEmpty()) {
        qWarning() << "BufferedServerCommands: nobody is logged in; nothing to load";
        return;
    }
    QMutexLocker locker(&m_mutex);
    if (m_destroying)
        return;
    // After a reconnection the same user's queue is already here.
    bindLocked(user);
    m_stop = false;
    if (!m_queue.isEmpty())
        startSenderLocked();
}

void BufferedServerCommands::stop()
{
    emit signalStop();
    QMutexLocker locker(&m_mutex);
    m_stop = true;
    m_user.clear();
    m_queue.clear();
    ++m_session;
    m_wake.wakeAll();
}

QList<MtkConfig> BufferedServerCommands::queue()
{
    QMutexLocker locker(&m_mutex);
    return m_queue;
}

bool BufferedServerCommands::isSending()
{
    QMutexLocker locker(&m_mutex);
    return m_active;
}

void BufferedServerCommands::bindLocked(const QString& user)
{
    if (m_user == user)
        return;
    ++m_session;
    m_wake.wakeAll();
    m_user = user;
    const QString path = fileName(user);
    bool cut = false;
    bool damaged = false;
    m_queue = deserialize(QueueFile::read(path, &cut), &damaged);
    if (cut || damaged)
        QueueFile::keepDamaged(path);
}

void BufferedServerCommands::saveLocked()
{
    if (!m_user.isEmpty())
        QueueFile::write(fileName(m_user), serialize(m_queue));
}

void BufferedServerCommands::startSenderLocked()
{
    // One job, also across log-out and log-in: a job still finishing for
    // the last session carries on with the new one.
    if (m_destroying || m_active)
        return;
    ensureThreadPoolCapacity();
    m_active = true;
    m_sender = QtConcurrent::run(this, &BufferedServerCommands::sendCommands);
}

bool BufferedServerCommands::sessionEnded(quint64 session) const
{
    return m_stop || m_destroying || m_session != session;
}

void BufferedServerCommands::sendCommands()
{
    QSet<QString> heldBack; // lanes whose record failed in this round
    QSet<QString> reported; // records whose failure the log already tells
    quint64 round = 0;
    for (;;) {
        MtkConfig record;
        QString user;
        int count = 0;
        {
            QMutexLocker locker(&m_mutex);
            const quint64 session = m_session;
            QDeadlineTimer pause(DeliveryTimings::get().serverSendPause);
            while (!sessionEnded(session) && !pause.hasExpired())
                m_wake.wait(&m_mutex, pause);
            // The check and the copy in one step: a stop in between must not
            // leave an empty queue to copy from.
            if (m_stop || m_destroying || m_user.isEmpty() || m_queue.isEmpty()) {
                m_active = false;
                m_wake.wakeAll();
                return;
            }
            if (round != m_session) {
                round = m_session;
                heldBack.clear();
            }
            int index = -1;
            for (int i = 0; i < m_queue.size() && index < 0; ++i) {
                if (!heldBack.contains(laneOf(m_queue.at(i))))
                    index = i;
            }
            if (index < 0) {
                // Every lane failed once: the next round tries them again.
                heldBack.clear();
                continue;
            }
            record = m_queue.at(index);
            user = m_user;
            count = m_queue.size();
        }
        uploadProgress(user, count);
        QString why;
        if (send(record, user, &why)) {
            removeSent(user, record);
            continue;
        }
        heldBack.insert(laneOf(record));
        // Once per record, not at every try.
        const QString id = record.gv(QStringLiteral("ID"));
        if (!reported.contains(id)) {
            reported.insert(id);
            qWarning().noquote() << QStringLiteral("BufferedServerCommands: record %1 (%2) stays queued: %3; it is tried again")
                                        .arg(id, record.gv(QStringLiteral("command")), why);
        }
    }
}

bool BufferedServerCommands::send(const MtkConfig& record, const QString& user, QString* why)
{
    const QSharedPointer<OmbrixAccount> own = account();
    // Never under somebody else's name.
    if (!own || own->getUserName() != user) {
        *why = QStringLiteral("its user is no longer logged in");
        return false;
    }
    MtkConfig copy = record;
    if (copy.CheckKeyExist(QLatin1String(MainConnectionKey))) {
        copy.RemoveKey(QLatin1String(MainConnectionKey));
        return sendOverMainConnection(copy, why);
    }
    const QString recipient = copy.gv(QLatin1String(RecipientKey));
    copy.RemoveKey(QLatin1String(RecipientKey));
    if (recipient == QLatin1String(WebUser)) {
        // The text form is pure ASCII, so reading it as Latin-1 loses nothing.
        const QByteArray encoded = copy.SerializeConfig().toLatin1().toBase64();
        if (NetworkUtilities::postFileToUrl(m_environment.webUrl, encoded, QStringLiteral("command")))
            return true;
        *why = QStringLiteral("the web page %1 did not take it").arg(m_environment.webUrl);
        return false;
    }
    const QString address = VUtilities::getUserIp(recipient);
    if (address.isEmpty()) {
        *why = QStringLiteral("no server address is known for %1").arg(recipient);
        return false;
    }
    // A request to the service is answered anyway; any other record asks for
    // the receipt that says the server has taken it, as on the main
    // connection. Without one the record could never leave the queue.
    if (!copy.gv(QStringLiteral("command")).startsWith(QLatin1String("Server::")))
        copy.sv(QStringLiteral("sendNotifications"), QStringLiteral("true"));
    if (NetworkUtilities::SendServerCommand(copy, address, ServicePort, true, own).checkResult())
        return true;
    *why = QStringLiteral("the server of %1 at %2 did not take it").arg(recipient, address);
    return false;
}

bool BufferedServerCommands::sendOverMainConnection(MtkConfig copy, QString* why)
{
    const QSharedPointer<TcpConnection> connection =
        m_environment.mainConnection ? m_environment.mainConnection() : QSharedPointer<TcpConnection>();
    // While it is down the record waits; the records of other lanes go on.
    if (!connection || !connection->isConnected()) {
        *why = QStringLiteral("the main connection is down");
        return false;
    }
    copy.sv(QStringLiteral("sendNotifications"), QStringLiteral("true"));
    if (connection->sendCommand(copy, -1).checkResult())
        return true;
    *why = QStringLiteral("the main server did not take it");
    return false;
}

void BufferedServerCommands::removeSent(const QString& user, const MtkConfig& record)
{
    int left = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (m_user == user) {
            const int index = m_queue.indexOf(record);
            if (index < 0)
                return;
            m_queue.removeAt(index);
            saveLocked();
            left = m_queue.size();
        } else {
            // The session ended while the record was on its way: it leaves
            // that user's file, and nothing else of the file changes.
            const QString path = fileName(user);
            bool cut = false;
            bool damaged = false;
            QList<MtkConfig> stored = deserialize(QueueFile::read(path, &cut), &damaged);
            const int index = stored.indexOf(record);
            if (index < 0)
                return;
            if (cut || damaged)
                QueueFile::keepDamaged(path);
            stored.removeAt(index);
            QueueFile::write(path, serialize(stored));
            return;
        }
    }
    uploadProgress(user, left);
}

void BufferedServerCommands::uploadProgress(const QString& user, int count)
{
    VSignalsDispatcher* dispatcher = m_environment.dispatcher;
    if (!dispatcher)
        return;
    // One record: 100; four: 25; none left: 0.
    dispatcher->userUploadProgress(user, count > 0 ? static_cast<int>(1.0 / count * 100) : 0);
}

QByteArray BufferedServerCommands::serialize(const QList<MtkConfig>& queue)
{
    QByteArray content;
    QDataStream stream(&content, QIODevice::WriteOnly);
    QueueFile::prepare(stream);
    stream << static_cast<qint32>(queue.size());
    for (const MtkConfig& record : queue)
        stream << record.SerializeConfigBinary();
    return content;
}

QList<MtkConfig> BufferedServerCommands::deserialize(const QByteArray& content, bool* damaged)
{
    QList<MtkConfig> queue;
    bool bad = false;
    if (!content.isEmpty()) {
        QueueFileReader reader(content);
        qint32 count = 0;
        const bool ok = reader.readCount(&count, 4) && reader.readRecords(count, &queue, &bad);
        bad = reader.endDamaged(QStringLiteral("BufferedServerCommands"), ok, bad);
    }
    if (damaged)
        *damaged = bad;
    return queue;
}
