#ifndef SERVERPROTOCOL_H
#define SERVERPROTOCOL_H

#include "mondrel_global.h"
#include "mtkconfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The wire form of the requests to the service, shared by the library and the
// stand-in so that both read and write the same keys and lists.
//
// A request is a record with a fresh "ID" and "command" = "Server::" + the
// operation's name; its reply repeats both and carries the result flag.
// Lists travel as one value each: a Qt_4_6 stream of a qint32 count and the
// entries, read back with every length checked.
class MONDREL_EXPORT ServerProtocol
{
public:
    static constexpr int MaxListEntries = 100000;
    static constexpr int MaxNameChars = 4096;

    static QString command(const QString& operation);
    // A record with a fresh "ID" and the operation's command.
    static MtkConfig request(const QString& operation);
    // The reply skeleton: the request's "ID" and "command", and the flag.
    static MtkConfig replyTo(const MtkConfig& request, bool ok);

    static QByteArray encodeStrings(const QStringList& strings);
    static bool decodeStrings(const QByteArray& data, QStringList* strings);
    static QByteArray encodeBlobs(const QList<QByteArray>& blobs);
    static bool decodeBlobs(const QByteArray& data, QList<QByteArray>* blobs);
    // Pairs of a name and bytes (privacy settings per user).
    static QByteArray encodeNamedBlobs(const QList<QPair<QString, QByteArray>>& entries);
    static bool decodeNamedBlobs(const QByteArray& data, QList<QPair<QString, QByteArray>>* entries);

    // The followers stream: qint32 count, then (QString name, QDateTime date).
    static QByteArray encodeFollowers(const QList<QPair<QString, QDateTime>>& followers);
    static bool decodeFollowers(const QByteArray& data, QList<QPair<QString, QDateTime>>* followers);

    // Times travel as ISO 8601 text in UTC with milliseconds.
    static QByteArray encodeTime(const QDateTime& time);
    static QDateTime decodeTime(const QByteArray& text);

    // "a,b," or a bare "a" as the names it holds, in order, empties skipped.
    static QStringList splitNames(const QString& text);
};

#endif
