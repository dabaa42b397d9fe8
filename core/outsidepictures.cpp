/*
 * Decodes picture bytes while bounding the memory they may take. The size the header declares is
 * checked before any pixels are read. Pictures larger than the asked side are scaled down while
 * decoding.
 */
#include "outsidepictures.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

namespace OutsidePictures {

QImage decode(const QByteArray& bytes, int largestSide, const char* format)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize declared = reader.size();
    const qint64 pixels = qint64(declared.width()) * declared.height();
    // Only the header is read to get this size. An unreadable, empty or over-limit size returns a
    // null image without decoding any pixels.
    if (!declared.isValid() || declared.isEmpty() || pixels > MaxDeclaredPixels) {
        qDebug() << "picture refused: declared size" << declared << "in" << bytes.size() << "bytes";
        return QImage();
    }
    if (declared.width() > largestSide || declared.height() > largestSide) {
        // A format that cannot scale while decoding builds the full image first, so it is allowed
        // only up to MaxWholePixels.
        if (!reader.supportsOption(QImageIOHandler::ScaledSize) && pixels > MaxWholePixels) {
            qDebug() << "picture refused: a" << reader.format() << "of" << declared << "cannot scale while decoding";
            return QImage();
        }
        // For example, 4000x3000 with largestSide 1000 becomes 1000x750, and expandedTo turns a
        // 5000x2 picture's 1000x0 into 1000x1.
        reader.setScaledSize(declared.scaled(largestSide, largestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        qDebug() << "picture does not decode:" << reader.errorString();
    return picture;
}

} // namespace OutsidePictures
