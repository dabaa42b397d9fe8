/*
 * Holds one user's outgoing records twice: as MtkConfig records and as their serialised bytes in
 * the same order. Every change is mirrored into that user's queue file. take() numbers a snapshot
 * of the bytes with a generation shared by all files and counts the file as pending. place()
 * writes the snapshot unless a newer generation is already written, then lowers the count.
 * settle() waits for that count to reach zero, which bind() and remove() do before reading a file,
 * so they read the latest state.
 */
#include "outgoingqueues.h"

#include "queuefile.h"
#include "vcommonoperations.h"

#include <QMutexLocker>
#include <QtEndian>


namespace {

// Upper bound on a receiver name's length, passed to the reader when the file is read.
const int MaxReceiverChars = 1024;

using Bytes = QMap<QString, QList<QByteArray>>;

// The file's bytes, as QDataStream at Qt_4_6 writes them, in pieces: the
// counts and names gathered, each record's bytes as they are queued, so a
// large record is written from where it is, not copied first.
QList<QByteArray> pieces(const Bytes& queues)
{
    QList<QByteArray> out;
    QByteArray fields;
    // Appends a 32-bit field in big-endian order, as QDataStream writes it.
    const auto put32 = [&fields](quint32 value) {
        char field[4];
        qToBigEndian(value, field);
        fields.append(field, 4);
    };
    put32(quint32(queues.size()));
    for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
        // For each receiver the layout is its record count, its name's byte length and UTF-16
        // big-endian characters, then each record as a length and its bytes.
        put32(quint32(it->size()));
        // Receivers are never null: they are keys the senders were given.
        put32(quint32(it.key().size()) * 2);
        QByteArray name(2 * it.key().size(), Qt::Uninitialized);
        qToBigEndian<quint16>(it.key().utf16(), it.key().size(), name.data());
        fields += name;
        for (const QByteArray& record : *it) {
            put32(quint32(record.size()));
            // Small records are copied into the running field buffer. A record of 4096 bytes or
            // more closes that buffer as a piece and becomes a piece of its own, sharing its data
            // instead of copying it.
            if (record.size() < 4096) {
                fields += record;
                continue;
            }
            out.append(fields);
            out.append(record);
            fields.clear();
        }
    }
    // After a large final record the buffer is empty, and no empty piece is added.
    if (!fields.isEmpty())
        out.append(fields);
    return out;
}

// Serialises each record once, keeping receiver keys and record order, so the result lines up with
// the MtkConfig queues index by index.
Bytes bytesOf(const OutgoingQueues::Queues& queues)
{
    Bytes bytes;
    for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
        QList<QByteArray>& list = bytes[it.key()];
        for (const MtkConfig& record : *it)
            list.append(record.SerializeConfigBinary());
    }
    return bytes;
}

// The position of record in the receiver's queue, or -1.
int find(const OutgoingQueues::Queues& queues, const QString& receiver, const MtkConfig& record)
{
    const auto it = queues.constFind(receiver);
    // Uses MtkConfig equality, so the first equal record in the receiver's queue is the one found.
    return it == queues.constEnd() ? -1 : it->indexOf(record);
}

// Removes one entry and drops a receiver whose list becomes empty, so head() finds no empty
// queues.
template<typename List>
void takeAt(QMap<QString, List>* queues, const QString& receiver, int index)
{
    const auto it = queues->find(receiver);
    it->removeAt(index);
    if (it->isEmpty())
        queues->erase(it);
}

} // namespace

QString OutgoingQueues::fileName(const QString& user)
{
    return VCommonOperations::userStorageFolder(user) + QStringLiteral("/bufferedcommands.bff");
}

void OutgoingQueues::bind(const QString& user)
{
    m_user = user;
    const QString path = fileName(user);
    // A state of this file taken before may still be on its way to the disk;
    // once it is, anything beside the file is what a killed process left.
    settle(path);
    QueueFile::removeLeftovers(path);
    bool cut = false;
    bool damaged = false;
    m_queues = deserialize(QueueFile::read(path, &cut), &damaged);
    // Rebuilt from the decoded records, so its order matches m_queues, even when the file was cut.
    m_bytes = bytesOf(m_queues);
    if (cut || damaged)
        QueueFile::keepDamaged(path);
}

void OutgoingQueues::clear()
{
    // Nothing is saved from here on: take() returns an empty state while m_user is empty, so
    // place() and sync() do nothing.
    m_user.clear();
    m_queues.clear();
    m_bytes.clear();
}

bool OutgoingQueues::head(const QString& receiver, MtkConfig* record, QByteArray* bytes) const
{
    const auto it = m_queues.constFind(receiver);
    if (it == m_queues.constEnd() || it->isEmpty())
        return false;
    *record = it->first();
    if (bytes)
        *bytes = m_bytes.value(receiver).value(0);
    return true;
}

void OutgoingQueues::append(const QString& receiver, const MtkConfig& record)
{
    m_queues[receiver].append(record);
    m_bytes[receiver].append(record.SerializeConfigBinary());
    // Written and synced right away, still under the owner's lock.
    save();
}

OutgoingQueues::Save OutgoingQueues::appendLater(const QString& receiver, const MtkConfig& record,
                                                 const QByteArray& bytes)
{
    // Nothing is written here. The caller must pass the returned state to place() and then sync(),
    // or the file's pending count stays raised and settle() on that file waits.
    m_queues[receiver].append(record);
    m_bytes[receiver].append(bytes);
    return take();
}

bool OutgoingQueues::remove(const QString& user, const QString& receiver, const MtkConfig& record)
{
    if (user == m_user) {
        const int index = find(m_queues, receiver, record);
        if (index < 0)
            return false;
        takeAt(&m_queues, receiver, index);
        takeAt(&m_bytes, receiver, index);
        save();
        return true;
    }
    // The session ended while the record was on its way: it leaves that
    // user's file, and nothing else of the file changes.
    const QString path = fileName(user);
    // The file is read only after its pending states are placed, so the removal starts from its
    // latest content.
    settle(path);
    bool cut = false;
    bool damaged = false;
    Queues stored = deserialize(QueueFile::read(path, &cut), &damaged);
    const int index = find(stored, receiver, record);
    if (index < 0)
        return false;
    takeAt(&stored, receiver, index);
    // Called before the rewrite below, while the file still holds what was read.
    if (cut || damaged)
        QueueFile::keepDamaged(path);
    Save state;
    state.m_path = path;
    state.m_queues = bytesOf(stored);
    // The counter is shared by every file, so this number is above any earlier state of this path
    // and write() does not skip it. No pending count is raised, because the write and sync happen
    // here.
    state.m_generation = ++m_generation;
    write(state);
    QueueFile::sync(path);
    return true;
}

OutgoingQueues::Save OutgoingQueues::take()
{
    Save state;
    if (m_user.isEmpty())
        return state;
    state.m_path = fileName(m_user);
    state.m_queues = m_bytes;
    // Generations are handed out under the owner's lock, in the order the changes were made. If
    // states 5 and 6 are taken and 6 is written first, write() then skips 5.
    state.m_generation = ++m_generation;
    QMutexLocker locker(&m_fileMutex);
    // Counted under the file mutex because place() lowers the count from other threads.
    ++m_pending[state.m_path];
    return state;
}

void OutgoingQueues::save()
{
    const Save state = take();
    place(state);
    sync(state);
}

void OutgoingQueues::place(const Save& state)
{
    // An empty state was never counted in take(), so it neither writes nor lowers a count.
    if (state.isEmpty())
        return;
    write(state);
    QMutexLocker locker(&m_fileMutex);
    // Lowered even when write() skipped a stale state. The entry is removed at zero, so settle()
    // reads 0 through value().
    if (--m_pending[state.m_path] == 0)
        m_pending.remove(state.m_path);
    // Wakes every settle() waiter; each one rechecks its own file's count.
    m_written.wakeAll();
}

void OutgoingQueues::sync(const Save& state)
{
    if (!state.isEmpty())
        QueueFile::sync(state.m_path);
}

void OutgoingQueues::write(const Save& state)
{
    QMutexLocker locker(&m_fileMutex);
    // A newer state holds this one's change: writing this one would undo
    // what came after it.
    if (m_writtenGeneration.value(state.m_path) >= state.m_generation)
        return;
    // Done under m_fileMutex, so the generation check and the write form one step, and writes to
    // any file never overlap.
    QueueFile::place(state.m_path, pieces(state.m_queues));
    m_writtenGeneration.insert(state.m_path, state.m_generation);
}

void OutgoingQueues::settle(const QString& path)
{
    QMutexLocker locker(&m_fileMutex);
    // Rechecked after each wake, since wakes come for any file.
    while (m_pending.value(path) > 0)
        m_written.wait(&m_fileMutex);
}

QByteArray OutgoingQueues::serialize(const Queues& queues)
{
    QByteArray content;
    for (const QByteArray& piece : pieces(bytesOf(queues)))
        content += piece;
    return content;
}

OutgoingQueues::Queues OutgoingQueues::deserialize(const QByteArray& content, bool* damaged)
{
    Queues queues;
    bool bad = false;
    // Empty content gives no queues and is not reported as damaged.
    if (!content.isEmpty()) {
        QueueFileReader reader(content);
        qint32 receivers = 0;
        bool ok = reader.readCount(&receivers, 8);
        // A failed read ends the loop, but records already gathered for this receiver are still
        // kept.
        for (qint32 i = 0; ok && i < receivers; ++i) {
            qint32 count = 0;
            QString receiver;
            ok = reader.readCount(&count, 4) && reader.readString(&receiver, MaxReceiverChars);
            QList<MtkConfig> records;
            ok = ok && reader.readRecords(count, &records, &bad);
            // A receiver with an empty name cannot be addressed, so its records are dropped and
            // the content counts as damaged; an empty name with no records is accepted.
            if (receiver.isEmpty())
                bad = bad || !records.isEmpty();
            else if (!records.isEmpty())
                queues[receiver].append(records);
        }
        // The reader folds the read outcome and the damage seen so far into the final flag, under
        // the "BufferedCommands" label.
        bad = reader.endDamaged(QStringLiteral("BufferedCommands"), ok, bad);
    }
    if (damaged)
        *damaged = bad;
    return queues;
}
