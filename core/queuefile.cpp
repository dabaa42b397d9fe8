/*
 * Wraps the file helpers for queue files with log warnings and parses their bytes with
 * QueueFileReader. The reader is a QDataStream, set up by prepare, over a QBuffer of its own copy
 * of the data. Each read checks the declared length against the bytes left before the stream reads
 * it. The first failure is kept with its offset, and after it every read returns false. endDamaged
 * then weighs the failure, skipped records and trailing bytes.
 */
#include "queuefile.h"

#include "fileaccess.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {
// The length QDataStream writes for a null string or byte array; no data bytes follow it.
const quint32 NullLength = 0xffffffffu;
} // namespace

namespace QueueFile {

QByteArray read(const QString& path, bool* cut)
{
    if (cut)
        *cut = false;
    QFile file(path);
    // An absent file is an empty queue and gets no warning.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "queue file" << path << "cannot be read:" << file.errorString();
        return QByteArray();
    }
    const QByteArray content = file.read(MaxFileBytes);
    // Any byte left after MaxFileBytes means the file was longer than what was read.
    if (cut)
        *cut = !file.atEnd();
    return content;
}

bool write(const QString& path, const QByteArray& content)
{
    QString error;
    if (!writePrivateFile(path, content, &error)) {
        qWarning() << "queue file" << path << "cannot be written:" << error;
        return false;
    }
    return true;
}

bool place(const QString& path, const QList<QByteArray>& content)
{
    QString error;
    if (!placePrivateFile(path, content, &error)) {
        qWarning() << "queue file" << path << "cannot be written:" << error;
        return false;
    }
    return true;
}

void sync(const QString& path)
{
    if (!syncFile(path))
        qWarning() << "queue file" << path << "did not reach the disk";
}

void removeLeftovers(const QString& path)
{
    const QFileInfo file(path);
    // The names placePrivateFile's temporary files take.
    const QStringList leftovers = file.dir().entryList({file.fileName() + QStringLiteral(".??????")},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        if (!file.dir().remove(name))
            qWarning() << "queue file: what an interrupted save left," << name << ", cannot be removed";
    }
}

void keepDamaged(const QString& path)
{
    const QString copy = path + QStringLiteral(".damaged");
    if (copyPrivateFile(path, copy))
        qWarning() << "queue file" << path << "is damaged; the records before the damage are kept, the file as it was is in"
                   << copy;
    else
        qWarning() << "queue file" << path << "is damaged; the records before the damage are kept";
}

void prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
}

} // namespace QueueFile

QueueFileReader::QueueFileReader(const QByteArray& data)
    : m_data(data)
{
    // The buffer reads the member copy, which is constructed before it and lives as long as the
    // reader.
    m_buffer.setData(m_data);
    m_buffer.open(QIODevice::ReadOnly);
    m_stream.setDevice(&m_buffer);
    QueueFile::prepare(m_stream);
}

bool QueueFileReader::fail(const QString& why)
{
    // Only the first failure is kept, with the offset where reading stood. False is returned so
    // callers can return it directly.
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 at byte %2").arg(why).arg(m_buffer.pos());
    return false;
}

bool QueueFileReader::peekLength(quint32* length)
{
    // Peeked, not read, so the stream's own read of the field takes the same four bytes.
    const QByteArray field = m_buffer.peek(4);
    if (field.size() < 4)
        return fail(QStringLiteral("cut short"));
    *length = qFromBigEndian<quint32>(field.constData());
    return true;
}

bool QueueFileReader::readCount(qint32* count, int minEntryBytes)
{
    if (!m_error.isEmpty())
        return false;
    if (m_buffer.bytesAvailable() < 4)
        return fail(QStringLiteral("cut short"));
    qint32 value = 0;
    // Negative counts, and counts the remaining bytes cannot hold, are refused below. With
    // minEntryBytes 4, a count of 1000 needs 4000 bytes left. The product is taken in 64 bits, and
    // a minimum below 1 counts as 1.
    m_stream >> value;
    if (value < 0)
        return fail(QStringLiteral("negative count %1").arg(value));
    // Entries the bytes left cannot hold would only fail later.
    if (static_cast<qint64>(value) * qMax(1, minEntryBytes) > m_buffer.bytesAvailable())
        return fail(QStringLiteral("count %1 larger than the bytes left allow").arg(value));
    *count = value;
    return true;
}

bool QueueFileReader::readString(QString* out, int maxChars)
{
    quint32 length = 0;
    if (!m_error.isEmpty() || !peekLength(&length))
        return false;
    // A null string has no characters to check. Otherwise the byte length must be even, as each
    // character takes two bytes: a length of 10, five characters, needs 14 bytes left, counting
    // the length field.
    if (length != NullLength) {
        if (length & 1u)
            return fail(QStringLiteral("string of odd length %1").arg(length));
        if (length / 2 > static_cast<quint32>(maxChars))
            return fail(QStringLiteral("string of %1 characters").arg(length / 2));
        if (length > static_cast<quint64>(m_buffer.bytesAvailable() - 4))
            return fail(QStringLiteral("string of %1 bytes cut short").arg(length));
    }
    m_stream >> *out;
    if (m_stream.status() != QDataStream::Ok)
        return fail(QStringLiteral("unreadable string"));
    return true;
}

bool QueueFileReader::readBytes(QByteArray* out, int maxBytes)
{
    quint32 length = 0;
    if (!m_error.isEmpty() || !peekLength(&length))
        return false;
    // The same checks as for strings, with the limit in bytes; a null length reads as a null
    // array.
    if (length != NullLength) {
        if (length > static_cast<quint32>(maxBytes))
            return fail(QStringLiteral("record of %1 bytes").arg(length));
        if (length > static_cast<quint64>(m_buffer.bytesAvailable() - 4))
            return fail(QStringLiteral("record of %1 bytes cut short").arg(length));
    }
    m_stream >> *out;
    if (m_stream.status() != QDataStream::Ok)
        return fail(QStringLiteral("unreadable record"));
    return true;
}

bool QueueFileReader::readRecords(qint32 count, QList<MtkConfig>* out, bool* skipped)
{
    for (qint32 i = 0; i < count; ++i) {
        QByteArray bytes;
        if (!readBytes(&bytes, MtkConfig::MaxSerializedSize))
            return false;
        MtkConfig record;
        // Records that do not parse or come out empty are dropped. The loop goes on, since each
        // record's bytes were read whole by their own length.
        if (record.DeserializeConfigBinary(bytes) && record.size() > 0)
            out->append(record);
        else
            *skipped = true;
    }
    return true;
}

bool QueueFileReader::endDamaged(const QString& owner, bool ok, bool skipped) const
{
    if (!ok)
        qDebug().noquote() << owner + QStringLiteral(": queue file damaged:") << m_error;
    else if (!atEnd())
        qDebug().noquote() << owner + QStringLiteral(": queue file has bytes after its last entry");
    // Damaged when a record was skipped, reading failed or bytes remain; a failure logs only its
    // error, not any leftover bytes.
    return skipped || !ok || !atEnd();
}
