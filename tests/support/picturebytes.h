#ifndef PICTUREBYTES_H
#define PICTUREBYTES_H

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// A picture as the bytes of a file in format ("PNG", "JPG", "BMP").
inline QByteArray pictureBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

#endif
