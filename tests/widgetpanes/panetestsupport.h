#ifndef PANETESTSUPPORT_H
#define PANETESTSUPPORT_H

#include "qombrixstyle.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

// The program's own look, as its start applies it, so that screenshots show
// the panes as a user sees them.
inline void applyProgramStyle()
{
    QOmbrixStyle::applyTo(*qApp);
}

// A picture of one colour, and its PNG bytes, for avatars and icons.
inline QImage filledImage(const QColor& colour, int width = 16, int height = 16)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

#endif
