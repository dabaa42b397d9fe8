#include "followersstream.h"

#include <QDataStream>
#include <QDebug>

QList<FollowersStream::Follower> FollowersStream::read(const QByteArray& data)
{
    QList<Follower> followers;
    if (data.isEmpty())
        return followers;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_6);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count < 0) {
        qDebug() << "FollowersStream: no usable count, list ignored";
        return followers;
    }
    // Each pair consumes bytes, so a lying count ends with the data; nothing
    // is allocated for it up front.
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        QDateTime date;
        in >> name >> date;
        if (in.status() != QDataStream::Ok) {
            qDebug() << "FollowersStream: list ends after" << i << "of" << count << "followers";
            break;
        }
        if (!name.isEmpty())
            followers.append(qMakePair(name, date));
    }
    return followers;
}
