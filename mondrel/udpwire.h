#ifndef UDPWIRE_H
#define UDPWIRE_H

#include "mondrel_global.h"

#include <QByteArray>
#include <QString>

// The datagrams of UDP links and of the server's meeting point, shared by the
// library and the stand-in.
//
// Every datagram starts with the magic 'MUDP', a version byte and a type byte;
// numbers are big-endian, texts are QDataStream (Qt_4_6) strings. Meeting
// datagrams go between a link end and the meeting point. Link datagrams carry
// the token the meeting point gave the pair and are relayed by it, unchanged,
// to the other end; anything else is dropped by both.
class MONDREL_EXPORT UdpWire
{
public:
    enum Type : quint8 {
        // Link end to meeting point, repeated until answered.
        MeetOpen = 1, // session, own, other = peer, signature (of meetMessage; may be empty)
        MeetJoin = 2, // session, own, other = sender
        // Meeting point to link end.
        MeetWaiting = 3, // session: opener registered, peer told
        MeetPaired = 4,  // session, token
        MeetRefused = 5, // session
        // End to end through the relay; all carry the token.
        KeyChallenge = 16, // nonce
        KeyProof = 17,     // nonce, signature
        KeyAccepted = 18,
        Data = 19, // seq, total, offset, payload (the rest of the datagram)
        Ack = 20,  // cumulative, received
        KeepAlive = 21,
        Close = 22,
    };

    static constexpr int HeaderSize = 6;
    static constexpr int LinkHeaderSize = HeaderSize + 8;
    // Fits a 1280-byte IPv6 path with its headers.
    static constexpr int MaxFragmentPayload = 1200;
    // Fragments a sender may have unacknowledged, and how far past the next
    // expected one a receiver keeps fragments.
    static constexpr int Window = 256;
    // Bounds what one link spends on a record being reassembled.
    static constexpr int MaxRecordSize = 64 * 1024 * 1024;
    static constexpr int MaxNameChars = 256;
    static constexpr int MaxNonceSize = 256;
    static constexpr int MaxSignatureSize = 2048;
    static constexpr int MaxDatagramSize = 65536;

    struct Message
    {
        Type type = Close;
        // Meeting.
        QString session;
        QString own;
        QString other;
        // Every link datagram, and MeetPaired.
        quint64 token = 0;
        // Key check, and the opener's proof of its name in MeetOpen.
        QByteArray nonce;
        QByteArray signature;
        // Data: this fragment is bytes [offset, offset + payload) of a
        // serialized record of total bytes; seq counts fragments per direction.
        quint64 seq = 0;
        quint32 total = 0;
        quint32 offset = 0;
        QByteArray payload;
        // Ack: every fragment below cumulative is held; bit i (low bit first)
        // of received says fragment cumulative + 1 + i is held too.
        quint64 cumulative = 0;
        QByteArray received;
    };

    static bool isLinkType(quint8 type) { return type >= KeyChallenge && type <= Close; }

    // What the acceptor signs for the opener's key check. Never the bare
    // nonce: the same key signs login challenges, and an opener must not get
    // a signature it could present as one of those.
    static QByteArray keyCheckMessage(const QString& session, const QByteArray& nonce);
    // What an opener signs so that the meeting point can trust its name.
    static QByteArray meetMessage(const QString& session, const QString& own, const QString& peer);

    static QByteArray encode(const Message& message);
    // Checks every field against the limits above; false with the reason in
    // *error for anything else.
    static bool decode(const QByteArray& datagram, Message* message, QString* error);
    // Type and token of a link datagram, without reading the rest (relaying).
    static bool peekLink(const QByteArray& datagram, quint8* type, quint64* token);
};

#endif
