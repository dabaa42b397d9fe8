/*
 * Turns UdpWire::Message values into datagrams and back. Each datagram has the magic number,
 * version and type byte, then session and names for meeting types, a token for MeetPaired and link
 * types, then fields of its type. encode writes with QDataStream; decode reads the same fields in
 * the same order through BoundedReader, refusing oversized, truncated, unknown or inconsistent
 * input. peekLink reads only the header and token; keyCheckMessage and meetMessage build the texts
 * that get signed.
 */
#include "udpwire.h"

#include "boundedreader.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace {

// 'MUDP'
const quint32 Magic = 0x4D554450u;
const quint8 Version = 1;

bool hasSession(quint8 type)
{
    // Relies on the meeting types being numbered contiguously from MeetOpen to MeetRefused.
    return type >= UdpWire::MeetOpen && type <= UdpWire::MeetRefused;
}

bool hasNames(quint8 type)
{
    return type == UdpWire::MeetOpen || type == UdpWire::MeetJoin;
}

quint64 readU64(BoundedReader& r)
{
    // The high word is read in its own statement so it is certainly read before the low one.
    const quint64 high = r.readU32();
    return (high << 32) | r.readU32();
}

} // namespace

QByteArray UdpWire::keyCheckMessage(const QString& session, const QByteArray& nonce)
{
    // The differing fixed prefixes keep a key-check text from ever equalling a meet text, so a
    // signature over one cannot stand for the other.
    return QByteArrayLiteral("mondrel udp key check\n") + session.toUtf8() + '\n' + nonce;
}

QByteArray UdpWire::meetMessage(const QString& session, const QString& own, const QString& peer)
{
    return QByteArrayLiteral("mondrel udp meet\n") + session.toUtf8() + '\n' + own.toUtf8() + '\n' + peer.toUtf8();
}

QByteArray UdpWire::encode(const Message& m)
{
    QByteArray out;
    out.reserve(LinkHeaderSize + 24 + m.payload.size());
    QDataStream s(&out, QIODevice::WriteOnly);
    // A fixed stream version keeps the layout of strings and byte arrays independent of the Qt
    // default.
    s.setVersion(QDataStream::Qt_4_6);
    s << Magic << Version << static_cast<quint8>(m.type);
    if (hasSession(m.type))
        s << m.session;
    if (hasNames(m.type))
        s << m.own << m.other;
    if (m.type == MeetOpen)
        s << m.signature;
    if (m.type == MeetPaired || isLinkType(m.type))
        s << m.token;
    switch (m.type) {
    case KeyChallenge:
        s << m.nonce;
        break;
    case KeyProof:
        s << m.nonce << m.signature;
        break;
    case Data:
        s << m.seq << m.total << m.offset;
        // The payload has no length prefix; decode takes everything after the offset as payload.
        s.writeRawData(m.payload.constData(), m.payload.size());
        break;
    case Ack:
        s << m.cumulative << m.received;
        break;
    default:
        break;
    }
    return out;
}

bool UdpWire::peekLink(const QByteArray& datagram, quint8* type, quint64* token)
{
    // Checks only the header and a link type, then reads the token at its fixed place, decoding
    // nothing else.
    if (datagram.size() < LinkHeaderSize || qFromBigEndian<quint32>(datagram.constData()) != Magic
        || static_cast<quint8>(datagram.at(4)) != Version || !isLinkType(static_cast<quint8>(datagram.at(5))))
        return false;
    *type = static_cast<quint8>(datagram.at(5));
    *token = qFromBigEndian<quint64>(datagram.constData() + HeaderSize);
    return true;
}

bool UdpWire::decode(const QByteArray& datagram, Message* message, QString* error)
{
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Size is refused before any parsing.
    if (datagram.size() > MaxDatagramSize)
        return refuse(QStringLiteral("datagram of %1 bytes").arg(datagram.size()));
    BoundedReader r(datagram);
    const quint32 magic = r.readU32();
    const quint8 version = r.readU8();
    const quint8 type = r.readU8();
    // A failed reader here means fewer than six bytes arrived.
    if (!r.ok() || magic != Magic)
        return refuse(QStringLiteral("not a link datagram"));
    if (version != Version)
        return refuse(QStringLiteral("unknown version %1").arg(version));
    if (!hasSession(type) && !isLinkType(type))
        return refuse(QStringLiteral("unknown type %1").arg(type));

    Message m;
    m.type = static_cast<Type>(type);
    if (hasSession(type))
        m.session = r.readString(MaxNameChars);
    if (hasNames(type)) {
        m.own = r.readString(MaxNameChars);
        m.other = r.readString(MaxNameChars);
    }
    if (type == MeetOpen)
        m.signature = r.readBytes(MaxSignatureSize);
    if (type == MeetPaired || isLinkType(type))
        m.token = readU64(r);
    switch (type) {
    case KeyChallenge:
        m.nonce = r.readBytes(MaxNonceSize);
        break;
    case KeyProof:
        m.nonce = r.readBytes(MaxNonceSize);
        m.signature = r.readBytes(MaxSignatureSize);
        break;
    case Data:
        m.seq = readU64(r);
        m.total = r.readU32();
        m.offset = r.readU32();
        // Payload is whatever the reader has not consumed, taken straight from the datagram.
        if (r.ok())
            m.payload = datagram.mid(datagram.size() - r.remaining());
        break;
    case Ack:
        m.cumulative = readU64(r);
        m.received = r.readBytes(Window / 8);
        break;
    default:
        break;
    }
    if (!r.ok())
        return refuse(r.error());
    // Data is exempt because its payload already took the rest.
    if (type != Data && !r.atEnd())
        return refuse(QStringLiteral("%1 trailing bytes").arg(r.remaining()));
    if (hasSession(type) && m.session.isEmpty())
        return refuse(QStringLiteral("no session"));
    if (type == Data) {
        if (m.total == 0 || m.total > static_cast<quint32>(MaxRecordSize))
            return refuse(QStringLiteral("record of %1 bytes").arg(m.total));
        if (m.payload.isEmpty() || m.payload.size() > MaxFragmentPayload)
            return refuse(QStringLiteral("fragment of %1 bytes").arg(m.payload.size()));
        // Subtracting rather than adding avoids quint32 overflow: total 100, offset 90, payload 20
        // is refused since 10 < 20.
        if (m.offset >= m.total || m.total - m.offset < static_cast<quint32>(m.payload.size()))
            return refuse(QStringLiteral("fragment at %1 outside a record of %2 bytes").arg(m.offset).arg(m.total));
    }
    *message = m;
    return true;
}
