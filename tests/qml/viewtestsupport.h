#ifndef VIEWTESTSUPPORT_H
#define VIEWTESTSUPPORT_H

#include "ombrixaccount.h"
#include "picturebytes.h"
#include "vdatastructure.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSharedPointer>
#include <QString>

// A PNG whose left half is one colour and right half another, so fitting
// and cropping show in the pixels.
inline QByteArray twoColourPng(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(right);
    QPainter(&image).fillRect(0, 0, width / 2, height, left);
    return pictureBytes(image, "PNG");
}

inline QImage decoded(const QByteArray& bytes)
{
    return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

// The own user "me" with a magenta avatar and the contacts the picture
// tests name: alice (a 200 x 100 red | blue avatar), bob (no avatar) and eve
// (avatar bytes that are no picture).
inline QSharedPointer<OmbrixAccount> picturesAccount()
{
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    account->getVCard()->SetValue(QStringLiteral("avatar"), twoColourPng(50, 50, Qt::magenta, Qt::magenta));
    const VDataStructurePtr contacts = account->getContacts();
    for (const QString& user : {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("eve")})
        contacts->setSetting(user + QStringLiteral("/username"), user.toUtf8());
    contacts->setSetting(QStringLiteral("alice/vcard/avatar"), twoColourPng(200, 100, Qt::red, Qt::blue));
    contacts->setSetting(QStringLiteral("eve/vcard/avatar"), QByteArrayLiteral("not a picture"));
    return account;
}

#endif
