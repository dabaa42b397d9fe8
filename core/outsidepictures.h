#ifndef OUTSIDEPICTURES_H
#define OUTSIDEPICTURES_H

#include <QByteArray>
#include <QImage>

// Pictures that other users, the service or plug-ins send (avatars, activity
// icons) are decoded within a bound: a small file may declare a picture of
// gigabytes. The size is read first; a picture larger than is ever shown is
// scaled down while it decodes, so only the scaled picture is held.
namespace OutsidePictures {

// The largest side shown: the largest avatar the pages ask for.
constexpr int MaxSide = 1024;
// Larger pictures are refused unread. Even scaled they take long, and Qt
// decodes some whole before scaling (a PNG of 1 bit per pixel does, at 4
// bytes a pixel): up to 64 MiB for a moment at this bound.
constexpr qint64 MaxDeclaredPixels = 4096LL * 4096;
// Formats that cannot scale while decoding are decoded whole up to this.
constexpr qint64 MaxWholePixels = 2048LL * 2048;

// The picture, fitted within largestSide x largestSide (aspect kept) when
// larger; null when the bytes do not decode (as format, when one is named),
// their size cannot be read first, or the declared size is beyond the limits
// above.
QImage decode(const QByteArray& bytes, int largestSide = MaxSide, const char* format = nullptr);

} // namespace OutsidePictures

#endif
