/*
 * Checks the picture helpers of VGraphicsOperations against images compiled into the resources.
 * Status and flag pictures must equal the resource file scaled with Qt's smooth, aspect-keeping
 * scaling; unknown status numbers fall back to the off-line picture, and unknown, lower-case or
 * empty flag codes give a null image. fitImage is tested by drawing a solid source and checking
 * every pixel of the square result: opaque colour inside the centred rectangle, fully transparent
 * outside it.
 */
#include "vgraphicsoperations.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QtTest>

namespace {

// Converted to ARGB32 so comparisons with the operation's output, also converted, cannot fail over
// a format difference alone.
QImage resource(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestVGraphicsOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statusImage_data();
    void statusImage();
    void statusPicturesDiffer();
    void flagImage_data();
    void flagImage();
    void fitImageCentres_data();
    void fitImageCentres();
    void fitImageOfNothing();
};

void TestVGraphicsOperations::initTestCase()
{
    // The first operation registers the compiled-in pictures.
    QVERIFY(!VGraphicsOperations::statusImage(1, 16).isNull());
}

// Status numbers outside 0 to 3, such as 7 and -1, must give the off-line picture.
void TestVGraphicsOperations::statusImage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("picture");

    const QString base = QStringLiteral(":/Ombrix/Resources/");
    QTest::newRow("0 off-line") << 0 << base + "status_offline.png";
    QTest::newRow("1 on-line") << 1 << base + "status_online.png";
    QTest::newRow("2 away") << 2 << base + "status_away.png";
    QTest::newRow("3 do not disturb") << 3 << base + "status_dontdisturb.png";
    QTest::newRow("7 unknown") << 7 << base + "status_offline.png";
    QTest::newRow("-1 not fetched") << -1 << base + "status_offline.png";
}

void TestVGraphicsOperations::statusImage()
{
    QFETCH(int, status);
    QFETCH(QString, picture);

    const QImage original = resource(picture);
    QVERIFY(!original.isNull());
    // At the picture's own width the result must be the resource unchanged.
    QCOMPARE(VGraphicsOperations::statusImage(status, original.width()).convertToFormat(QImage::Format_ARGB32),
             original);

    const QImage small = VGraphicsOperations::statusImage(status, 16);
    // A 16x16 result from aspect-keeping scaling also requires the resource picture to be square.
    QCOMPARE(small.size(), QSize(16, 16));
    QCOMPARE(small.convertToFormat(QImage::Format_ARGB32),
             original.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32));
}

// The four pictures must tell the states apart.
void TestVGraphicsOperations::statusPicturesDiffer()
{
    QList<QImage> pictures;
    // Each pair of the four pictures is compared at 32 pixels; a failure message names the two
    // status numbers.
    for (int status = 0; status <= 3; ++status)
        pictures << VGraphicsOperations::statusImage(status, 32);
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j)
            QVERIFY2(pictures.at(i) != pictures.at(j), qPrintable(QStringLiteral("%1 == %2").arg(i).arg(j)));
}

void TestVGraphicsOperations::flagImage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected"); // invalid: a null image

    // The flags are 16x11, and keep that shape when scaled.
    QTest::newRow("AF at its size") << "AF" << 16 << QSize(16, 11);
    QTest::newRow("DE enlarged") << "DE" << 32 << QSize(32, 22);
    // Codes are matched exactly: an unknown code, lower case or an empty code each give a null
    // image.
    QTest::newRow("unknown code") << "ZZ" << 16 << QSize();
    QTest::newRow("lower case is not a code") << "af" << 16 << QSize();
    QTest::newRow("empty code") << "" << 16 << QSize();
}

void TestVGraphicsOperations::flagImage()
{
    QFETCH(QString, code);
    QFETCH(int, size);
    QFETCH(QSize, expected);

    const QImage flag = VGraphicsOperations::flagImage(code, size);
    if (!expected.isValid()) {
        QVERIFY(flag.isNull());
        return;
    }
    QCOMPARE(flag.size(), expected);
    const QImage original = QImage(QStringLiteral(":/Flags/Resources/") + code + ".png");
    // Compared without format conversion, unlike the status pictures.
    QCOMPARE(flag, original.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TestVGraphicsOperations::fitImageCentres_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("size");
    QTest::addColumn<QRect>("drawn"); // where the scaled source lands

    // x = size/2 - width/2, y = size/2 - height/2, integer division each.
    QTest::newRow("wide 40x20 into 10") << QSize(40, 20) << 10 << QRect(0, 3, 10, 5);
    // Example: 30x10 scaled into 7 keeps its shape at 7x2 (7*10/30 rounds down to 2), so y = 7/2 -
    // 2/2 = 3 - 1 = 2.
    QTest::newRow("wide 30x10 into 7") << QSize(30, 10) << 7 << QRect(0, 2, 7, 2);
    QTest::newRow("tall 12x36 into 9") << QSize(12, 36) << 9 << QRect(3, 0, 3, 9);
    // Example: 20x50 into 11 scales to 4x11 (11*20/50 rounds down to 4), so x = 11/2 - 4/2 = 5 - 2
    // = 3.
    QTest::newRow("tall 20x50 into 11") << QSize(20, 50) << 11 << QRect(3, 0, 4, 11);
    // A smaller source is enlarged: 4x2 becomes 8x4, so y = 8/2 - 4/2 = 2.
    QTest::newRow("small wide 4x2 enlarged into 8") << QSize(4, 2) << 8 << QRect(0, 2, 8, 4);
    QTest::newRow("square") << QSize(5, 5) << 10 << QRect(0, 0, 10, 10);
}

// A solid source shows exactly where it was drawn: opaque inside the
// expected rectangle, fully transparent around it.
void TestVGraphicsOperations::fitImageCentres()
{
    QFETCH(QSize, source);
    QFETCH(int, size);
    QFETCH(QRect, drawn);

    QImage solid(source, QImage::Format_ARGB32);
    solid.fill(QColor(200, 30, 40));

    const QImage fitted = VGraphicsOperations::fitImage(solid, size);
    // The result is always a size by size square in ARGB32, whatever the source's shape.
    QCOMPARE(fitted.size(), QSize(size, size));
    QCOMPARE(fitted.format(), QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = fitted.pixel(x, y);
            if (drawn.contains(x, y))
                QVERIFY2(pixel == qRgba(200, 30, 40, 255),
                         qPrintable(QStringLiteral("(%1,%2) = %3").arg(x).arg(y).arg(pixel, 8, 16)));
            else
                QVERIFY2(qAlpha(pixel) == 0, qPrintable(QStringLiteral("(%1,%2) not transparent").arg(x).arg(y)));
        }
    }
}

void TestVGraphicsOperations::fitImageOfNothing()
{
    // A null source still gives a square of the requested size, every pixel transparent; a size of
    // 0 gives a null image.
    const QImage fitted = VGraphicsOperations::fitImage(QImage(), 6);
    QCOMPARE(fitted.size(), QSize(6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(qAlpha(fitted.pixel(x, y)), 0);
    QVERIFY(VGraphicsOperations::fitImage(QImage(4, 4, QImage::Format_ARGB32), 0).isNull());
}

QTEST_MAIN(TestVGraphicsOperations)
#include "tst_vgraphicsoperations.moc"
