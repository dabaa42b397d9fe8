/*
 * Builds request and reply records for the service and packs lists of strings, blobs, named blobs
 * and followers into QDataStream bytes in the Qt_4_6 format. Encoders write an int32 count
 * followed by the entries; decoders walk the bytes with a BoundedReader that caps the count
 * against the bytes left and bounds each length, and replace the output only when the whole input
 * was read without error. Empty input decodes to an empty list. Times travel as UTC ISO text with
 * milliseconds.
 */
#include "serverprotocol.h"

#include "boundedreader.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

namespace {

// Every command name carries this prefix, so request("login") sends "Server::login".
const QString CommandPrefix = QStringLiteral("Server::");
// A QDateTime at Qt_4_6: quint32 Julian day, quint32 milliseconds, qint8 spec.
constexpr int StreamedDateTimeSize = 9;

// Qt_4_6 fixes the stream layout on both ends, including the 9-byte QDateTime.
QDataStream& setUp(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_6);
    return s;
}

// Reads the count of a list whose entries take at least minEntrySize bytes
// each; a count the bytes cannot hold is refused before anything is allocated.
quint32 readCount(BoundedReader& r, int minEntrySize)
{
    const qint32 n = r.readI32();
    // Each entry takes at least minEntrySize bytes, so with 40 bytes left and minEntrySize 8 a
    // count above 5 is refused.
    if (r.ok() && (n < 0 || n > ServerProtocol::MaxListEntries || n > r.remaining() / minEntrySize))
        r.fail(QStringLiteral("implausible list count %1").arg(n));
    // Returns 0 after any failure, so the callers' loops never run.
    return r.ok() ? static_cast<quint32>(n) : 0;
}

bool finish(const BoundedReader& r, const char* what)
{
    // Bytes left after the last entry count as damage too.
    if (r.ok() && r.atEnd())
        return true;
    qDebug().noquote() << "ServerProtocol: damaged" << what << "list:"
                       << (r.ok() ? QStringLiteral("trailing bytes") : r.error());
    return false;
}

} // namespace

QString ServerProtocol::command(const QString& operation)
{
    return CommandPrefix + operation;
}

MtkConfig ServerProtocol::request(const QString& operation)
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), command(operation));
    return record;
}

MtkConfig ServerProtocol::replyTo(const MtkConfig& request, bool ok)
{
    MtkConfig reply;
    reply.SetValue(QStringLiteral("ID"), request.GetValue(QStringLiteral("ID")));
    reply.SetValue(QStringLiteral("command"), request.GetValue(QStringLiteral("command")));
    reply.SetResult(ok);
    return reply;
}

QByteArray ServerProtocol::encodeStrings(const QStringList& strings)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    setUp(s) << static_cast<qint32>(strings.size());
    for (const QString& string : strings)
        s << string;
    return out;
}

bool ServerProtocol::decodeStrings(const QByteArray& data, QStringList* strings)
{
    // Cleared first, so on failure the caller is left with an empty list and no stale entries.
    strings->clear();
    if (data.isEmpty())
        return true;
    BoundedReader r(data);
    // 4 bytes is the smallest streamed QString: its length field alone.
    const quint32 n = readCount(r, 4);
    QStringList result;
    // The loop stops at the first failed read; finish then reports it.
    for (quint32 i = 0; i < n && r.ok(); ++i)
        result.append(r.readString(MaxNameChars));
    if (!finish(r, "name"))
        return false;
    *strings = result;
    return true;
}

QByteArray ServerProtocol::encodeBlobs(const QList<QByteArray>& blobs)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    setUp(s) << static_cast<qint32>(blobs.size());
    for (const QByteArray& blob : blobs)
        s << blob;
    return out;
}

bool ServerProtocol::decodeBlobs(const QByteArray& data, QList<QByteArray>* blobs)
{
    blobs->clear();
    if (data.isEmpty())
        return true;
    BoundedReader r(data);
    const quint32 n = readCount(r, 4);
    QList<QByteArray> result;
    for (quint32 i = 0; i < n && r.ok(); ++i)
        result.append(r.readBytes(r.remaining()));
    if (!finish(r, "record"))
        return false;
    *blobs = result;
    return true;
}

QByteArray ServerProtocol::encodeNamedBlobs(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    setUp(s) << static_cast<qint32>(entries.size());
    for (const auto& entry : entries)
        s << entry.first << entry.second;
    return out;
}

bool ServerProtocol::decodeNamedBlobs(const QByteArray& data, QList<QPair<QString, QByteArray>>* entries)
{
    entries->clear();
    if (data.isEmpty())
        return true;
    BoundedReader r(data);
    // A named blob needs at least a string length and a byte-array length, 8 bytes.
    const quint32 n = readCount(r, 8);
    QList<QPair<QString, QByteArray>> result;
    for (quint32 i = 0; i < n && r.ok(); ++i) {
        const QString name = r.readString(MaxNameChars);
        const QByteArray blob = r.readBytes(r.remaining());
        result.append(qMakePair(name, blob));
    }
    if (!finish(r, "named"))
        return false;
    *entries = result;
    return true;
}

QByteArray ServerProtocol::encodeFollowers(const QList<QPair<QString, QDateTime>>& followers)
{
    // An empty list encodes to no bytes, which decodeFollowers reads back as an empty list.
    if (followers.isEmpty())
        return QByteArray();
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    setUp(s) << static_cast<qint32>(followers.size());
    for (const auto& follower : followers)
        s << follower.first << follower.second;
    return out;
}

bool ServerProtocol::decodeFollowers(const QByteArray& data, QList<QPair<QString, QDateTime>>* followers)
{
    followers->clear();
    if (data.isEmpty())
        return true;
    // The shape is checked first with every length bounded; only then does
    // QDataStream read the values, so it never meets a lying count.
    BoundedReader r(data);
    // Each follower takes at least an empty name's 4-byte length plus the 9-byte date.
    const quint32 n = readCount(r, 4 + StreamedDateTimeSize);
    for (quint32 i = 0; i < n && r.ok(); ++i) {
        r.readString(MaxNameChars);
        r.readU32();
        r.readU32();
        r.readU8();
    }
    if (!finish(r, "followers"))
        return false;

    // Second pass: the count and every length were bounded above, so QDataStream reads within the
    // bytes.
    QDataStream s(data);
    setUp(s);
    qint32 count = 0;
    s >> count;
    QList<QPair<QString, QDateTime>> result;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        QDateTime date;
        s >> name >> date;
        result.append(qMakePair(name, date));
    }
    // A stream error still rejects the whole list, leaving followers empty.
    if (s.status() != QDataStream::Ok)
        return false;
    *followers = result;
    return true;
}

QByteArray ServerProtocol::encodeTime(const QDateTime& time)
{
    // An invalid time encodes to no bytes, which decodeTime turns back into an invalid QDateTime.
    if (!time.isValid())
        return QByteArray();
    // Converted to UTC first, so the text carries a Z suffix whatever the local zone.
    return time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

QDateTime ServerProtocol::decodeTime(const QByteArray& text)
{
    // Empty text or text longer than 64 bytes gives an invalid QDateTime without parsing.
    if (text.isEmpty() || text.size() > 64)
        return QDateTime();
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

QStringList ServerProtocol::splitNames(const QString& text)
{
    // Empty parts are dropped, so "a,,b," gives "a" and "b"; spaces around names are kept.
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}
