/*
 * Parses QDataStream-style big-endian fields from a byte array with a cursor, bounding every
 * length by a caller's limit and by the bytes left. The first failure is recorded and makes every
 * later read return zero or empty, so a caller can read a whole record and check ok() once.
 */
#include "boundedreader.h"

#include <QtEndian>

BoundedReader::BoundedReader(const QByteArray& data)
    : m_data(data)
{
}

void BoundedReader::fail(const QString& why)
{
    // Keeps only the first reason; later failures leave m_error unchanged.
    if (m_ok)
        m_error = why;
    m_ok = false;
}

quint8 BoundedReader::readU8()
{
    if (!m_ok)
        return 0;
    if (remaining() < 1) {
        fail(QStringLiteral("truncated at byte %1").arg(m_pos));
        return 0;
    }
    return static_cast<quint8>(m_data.at(m_pos++));
}

quint32 BoundedReader::readU32()
{
    if (!m_ok)
        return 0;
    if (remaining() < 4) {
        fail(QStringLiteral("truncated at byte %1").arg(m_pos));
        return 0;
    }
    // Read big-endian, as QDataStream writes it.
    const quint32 v = qFromBigEndian<quint32>(m_data.constData() + m_pos);
    m_pos += 4;
    return v;
}

// The length of the byte array at the current position, checked against the
// limit and the bytes left; -1 for a null one or on failure.
int BoundedReader::readBytesLength(int maxSize)
{
    const quint32 len = readU32();
    // A null array (length 0xffffffff) returns -1 without failing, so readBytes yields a null
    // QByteArray while ok() stays true.
    if (!m_ok || len == 0xffffffffu)
        return -1;
    if (len > static_cast<quint32>(maxSize)) {
        fail(QStringLiteral("byte array of %1 bytes exceeds the limit of %2").arg(len).arg(maxSize));
        return -1;
    }
    // Example: a stated length of 20 with 10 bytes left fails here.
    if (len > static_cast<quint32>(remaining())) {
        fail(QStringLiteral("byte array of %1 bytes but only %2 left").arg(len).arg(remaining()));
        return -1;
    }
    return static_cast<int>(len);
}

QByteArray BoundedReader::readBytes(int maxSize)
{
    const int len = readBytesLength(maxSize);
    if (len < 0)
        return QByteArray();
    QByteArray out(m_data.constData() + m_pos, len);
    m_pos += len;
    return out;
}

QByteArray BoundedReader::readBytesView(int maxSize)
{
    const int len = readBytesLength(maxSize);
    if (len < 0)
        return QByteArray();
    // No copy is made; the result points into m_data's bytes.
    const QByteArray view = QByteArray::fromRawData(m_data.constData() + m_pos, len);
    m_pos += len;
    return view;
}

QString BoundedReader::readString(int maxChars)
{
    const quint32 bytes = readU32();
    if (!m_ok || bytes == 0xffffffffu)
        return QString();
    // UTF-16 needs two bytes per character; for example, 6 bytes give 3 characters.
    if (bytes & 1u) {
        fail(QStringLiteral("string of odd byte length %1").arg(bytes));
        return QString();
    }
    if (bytes / 2 > static_cast<quint32>(maxChars)) {
        fail(QStringLiteral("string of %1 characters exceeds the limit of %2").arg(bytes / 2).arg(maxChars));
        return QString();
    }
    if (bytes > static_cast<quint32>(remaining())) {
        fail(QStringLiteral("string of %1 bytes but only %2 left").arg(bytes).arg(remaining()));
        return QString();
    }
    const int n = static_cast<int>(bytes / 2);
    QString out(n, Qt::Uninitialized);
    // Converts each 16-bit unit from big-endian into the string's own storage.
    qFromBigEndian<quint16>(m_data.constData() + m_pos, n, out.data());
    m_pos += static_cast<int>(bytes);
    return out;
}
