// Pictures from outside decoded within a bound (OutsidePictures::decode)
// beside QImage::fromData of the same bytes: the time per decode and how far
// the peak resident memory rises above what the process held before, for an
// ordinary avatar, a large one that scales down while decoding, larger ones
// that the bounded decode refuses, and one declaring 20000 x 20000 (50 MB in
// 1 bit per pixel, 1.6 GB once scaled as the program did; only the bounded
// decode is run on it). The peak is the process's, so memory that an earlier
// case freed but the allocator kept hides part of a later rise.
//
// Usage: bench_outsidepictures [rounds, default 5]

#include "outsidepictures.h"
#include "picturebytes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// A picture with some detail, as a photo has.
QByteArray photo(int side, const char* format = "PNG")
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QPainter painter(&image);
    for (int i = 0; i < 20; ++i)
        painter.fillRect(i * side / 20, 0, side / 40, side, QColor::fromHsv(i * 18, 180, 200));
    return pictureBytes(image, format);
}

QByteArray blackMono(int side)
{
    QImage image(side, side, QImage::Format_Mono);
    image.fill(1);
    return pictureBytes(image, "PNG");
}

// A size in KiB from /proc/self/status: "VmHWM:" the peak resident memory
// since the last reset, "VmRSS:" the present one.
long statusKiB(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The kernel sets the peak back to the present size.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void measure(const char* what, const char* how, int rounds, const std::function<QImage()>& decode)
{
    resetPeak();
    const long before = statusKiB("VmRSS:");
    QSize size;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        size = decode().size();
    const double ms = timer.nsecsElapsed() / 1e6 / rounds;
    std::printf("%-34s %-22s %9.1f ms %9.1f MiB  %dx%d\n", what, how, ms, (statusKiB("VmHWM:") - before) / 1024.0,
                size.width(), size.height());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;

    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool whole;
    };
    const QList<Case> cases{{"avatar 100 x 100", photo(100), true},
                            {"photo 3000 x 3000", photo(3000), true},
                            {"black 4000 x 4000, 1 bit", blackMono(4000), true},
                            {"photo 8000 x 8000", photo(8000), true},
                            {"photo 8000 x 8000, JPEG", photo(8000, "JPG"), true},
                            {"black 8000 x 8000, 1 bit", blackMono(8000), true},
                            {"black 20000 x 20000, 1 bit", blackMono(20000), false}};
    std::printf("%-34s %-22s %12s %13s  %s\n", "picture", "decoded by", "per decode", "peak growth", "result");
    for (const Case& c : cases) {
        measure(c.what, "OutsidePictures", rounds, [&c] { return OutsidePictures::decode(c.bytes); });
        if (c.whole)
            measure(c.what, "QImage::fromData", rounds, [&c] { return QImage::fromData(c.bytes); });
    }
    return 0;
}
