#ifndef FOLLOWERSSTREAM_H
#define FOLLOWERSSTREAM_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// Reads the server's list of a user's followers: a qint32 count, then that
// many (name, date) pairs, in a Qt_4_6 big-endian QDataStream. The count is
// not trusted: reading stops at the first pair the bytes do not hold whole,
// and what was read before it is kept.
class FollowersStream
{
public:
    typedef QPair<QString, QDateTime> Follower;

    // In stream order; pairs without a name are dropped.
    static QList<Follower> read(const QByteArray& data);
};

#endif
