#include "outgoingqueues.h"

#include "queuefile.h"
#include "vcommonoperations.h"

#include <QDataStream>

namespace {

const int MaxReceiverChars = 1024;

} // namespace

QString OutgoingQueues::fileName(const QString& user)
{
    return VCommonOperations::userStorageFolder(user) + QStringLiteral("/bufferedcommands.bff");
}

void OutgoingQueues::bind(const QString& user)
{
    m_user = user;
    const QString path = fileName(user);
    bool cut = false;
    bool damaged = false;
    m_queues = deserialize(QueueFile::read(path, &cut), &damaged);
    if (cut || damaged)
        QueueFile::keepDamaged(path);
}

void OutgoingQueues::clear()
{
    m_user.clear();
    m_queues.clear();
}

bool OutgoingQueues::head(const QString& receiver, MtkConfig* record) const
{
    const auto it = m_queues.constFind(receiver);
    if (it == m_queues.constEnd() || it->isEmpty())
        return false;
    *record = it->first();
    return true;
}

void OutgoingQueues::append(const QString& receiver, const MtkConfig& record)
{
    m_queues[receiver].append(record);
    save();
}

namespace {

bool takeOut(OutgoingQueues::Queues* queues, const QString& receiver, const MtkConfig& record)
{
    const auto it = queues->find(receiver);
    const int index = it == queues->end() ? -1 : it->indexOf(record);
    if (index < 0)
        return false;
    it->removeAt(index);
    if (it->isEmpty())
        queues->erase(it);
    return true;
}

} // namespace

bool OutgoingQueues::remove(const QString& user, const QString& receiver, const MtkConfig& record)
{
    if (user == m_user) {
        if (!takeOut(&m_queues, receiver, record))
            return false;
        save();
        return true;
    }
    // The session ended while the record was on its way: it leaves that
    // user's file, and nothing else of the file changes.
    const QString path = fileName(user);
    bool cut = false;
    bool damaged = false;
    Queues stored = deserialize(QueueFile::read(path, &cut), &damaged);
    if (!takeOut(&stored, receiver, record))
        return false;
    if (cut || damaged)
        QueueFile::keepDamaged(path);
    QueueFile::write(path, serialize(stored));
    return true;
}

void OutgoingQueues::save()
{
    if (!m_user.isEmpty())
        QueueFile::write(fileName(m_user), serialize(m_queues));
}

QByteArray OutgoingQueues::serialize(const Queues& queues)
{
    QByteArray content;
    QDataStream stream(&content, QIODevice::WriteOnly);
    QueueFile::prepare(stream);
    stream << static_cast<qint32>(queues.size());
    for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
        stream << static_cast<qint32>(it->size()) << it.key();
        for (const MtkConfig& record : *it)
            stream << record.SerializeConfigBinary();
    }
    return content;
}

OutgoingQueues::Queues OutgoingQueues::deserialize(const QByteArray& content, bool* damaged)
{
    Queues queues;
    bool bad = false;
    if (!content.isEmpty()) {
        QueueFileReader reader(content);
        qint32 receivers = 0;
        bool ok = reader.readCount(&receivers, 8);
        for (qint32 i = 0; ok && i < receivers; ++i) {
            qint32 count = 0;
            QString receiver;
            ok = reader.readCount(&count, 4) && reader.readString(&receiver, MaxReceiverChars);
            QList<MtkConfig> records;
            ok = ok && reader.readRecords(count, &records, &bad);
            if (receiver.isEmpty())
                bad = bad || !records.isEmpty();
            else if (!records.isEmpty())
                queues[receiver].append(records);
        }
        bad = reader.endDamaged(QStringLiteral("BufferedCommands"), ok, bad);
    }
    if (damaged)
        *damaged = bad;
    return queues;
}
