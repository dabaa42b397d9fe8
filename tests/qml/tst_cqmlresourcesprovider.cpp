#include "commonresources.h"
#include "cpluginslist.h"
#include "cqmlresourcesprovider.h"
#include "isolatedtestmain.h"
#include "outsidepictures.h"
#include "picturebytes.h"
#include "standincontrol.h"
#include "viewtestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <memory>

namespace {

const QRgb Transparent = qRgba(0, 0, 0, 0);
const QRgb White = qRgb(255, 255, 255);
const QRgb Green = qRgb(0, 255, 30);
// Colours the tests expect from the blank avatar: the background near the corners and the figure
// near the middle.
const QRgb BlankBackground = qRgb(0xe4, 0xe7, 0xeb);
const QRgb BlankFigure = qRgb(0xa9, 0xb0, 0xb9);

// Each string is one row of an 8-pixel-wide mask, with '#' where the pixel is black. The up mask
// has 15 rows and the down mask 16, so row 15 of the up half is never part of its mask.
const QStringList ProgressUpRows = {".##.....", "####....", "#####...", "######..", "#######.",
                                    "########", "########", "#####...", "#####...", "#####...",
                                    "#####...", "#####...", "#####...", "#####...", "#####..."};
const QStringList ProgressDownRows = {"...#####", "...#####", "...#####", "...#####", "...#####", "...#####",
                                      "...#####", "...#####", "########", "########", ".#######", "..######",
                                      "...#####", "....####", ".....###", ".....##."};

// Fully transparent pixels compare equal whatever colour they carry.
QRgb seen(QRgb pixel)
{
    // Needed where converted ARGB32 pixels with zero alpha can still hold arbitrary red, green and
    // blue.
    return qAlpha(pixel) == 0 ? Transparent : pixel;
}

// A black 1-bit picture: small however large it claims to be.
QByteArray monoPicture(int width, int height, const char* format = "PNG")
{
    // One bit per pixel keeps the encoded bytes small while the header declares the full size. At
    // 20000 x 20000 that is 400 million pixels, about 1.6 GB once decoded at four bytes each.
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return pictureBytes(image, format);
}

// An image with no pixels, such as a null image, also counts as transparent.
bool isTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Pictures a person should look at: written where DOVRECAN_TEST_PICTURES says.
void keep(const QImage& image, const QString& name)
{
    // Nothing is written when the variable is unset or the folder cannot be made, and a failed
    // save is ignored.
    const QString folder = qEnvironmentVariable("DOVRECAN_TEST_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The pictures of the program's URL schemes, decoded and checked pixel by pixel.
class TestCQmlResourcesProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void masksAreTheGivenRows_data();
    void masksAreTheGivenRows();
    void avatarPixels_data();
    void avatarPixels();
    void avatarRefusedSizes_data();
    void avatarRefusedSizes();
    void notificationShowsTheLogo();
    void blankAndUndecodableAvatars();
    void outsidePicturesDecodeWithinABound_data();
    void outsidePicturesDecodeWithinABound();
    void hugeAvatarIsRefused();
    void nonContactAsksTheServerForEveryPicture();
    void progressIndicator_data();
    void progressIndicator();
    void transferArrow_data();
    void transferArrow();
    void compiledResources();
    void activityIcon();
    void pluginEntryIcon();
    void builtInRouting_data();
    void builtInRouting();

private:
    // Every slot goes through this one provider, so state set on the account or pages carries
    // between slots.
    CQmlResourcesProvider* provider() { return m_provider.get(); }

    // Started in initTestCase and stopped in cleanupTestCase; it answers server requests for
    // non-contacts such as carol and dave.
    StandinProcess m_standin;
    // The provider's own account and page list; pictures of others come from the stand-in.
    QSharedPointer<OmbrixAccount> m_account;
    // Empty until pluginEntryIcon fills it; the provider reads it through the environment
    // callback.
    CPluginsList m_pages;
    std::unique_ptr<CQmlResourcesProvider> m_provider;
};

void TestCQmlResourcesProvider::initTestCase()
{
    // carol's vcard colour is what nonContactAsksTheServerForEveryPicture later expects as green.
    // dave gets no vcard, so the server has no picture of him.
    QJsonObject carol = StandinProcess::user(QStringLiteral("carol"), QStringLiteral("secret"));
    carol.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("avatarColor"), QStringLiteral("#00ff00")}});
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{carol, StandinProcess::user(QStringLiteral("dave"), QStringLiteral("secret"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    // Runs before picturesAccount() and before the provider is made.
    m_standin.pointClientAt();
    m_account = picturesAccount();
    CQmlResourcesProvider::Environment environment;
    // The lambdas capture this, so the provider reads m_account and m_pages at each call rather
    // than copying them at construction.
    environment.account = [this] { return m_account; };
    environment.pluginPages = [this] { return &m_pages; };
    m_provider.reset(new CQmlResourcesProvider(environment));
}

void TestCQmlResourcesProvider::cleanupTestCase()
{
    m_standin.stop();
}

void TestCQmlResourcesProvider::masksAreTheGivenRows_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("up") << ":/Ombrix/Resources/progressup.bmp" << ProgressUpRows;
    QTest::newRow("down") << ":/Ombrix/Resources/progressdown.bmp" << ProgressDownRows;
}

void TestCQmlResourcesProvider::masksAreTheGivenRows()
{
    QFETCH(QString, path);
    QFETCH(QStringList, rows);
    // Must run before any ":/" resource path is opened here.
    ensureCommonResources();
    const QImage mask(path);
    QCOMPARE(mask.depth(), 1);
    QCOMPARE(mask.size(), QSize(8, rows.size()));
    // Each mask row is rebuilt as a string of '#' and '.' and compared with the table, so a
    // failure names the differing row.
    for (int y = 0; y < rows.size(); ++y) {
        QString row;
        for (int x = 0; x < 8; ++x)
            row += mask.pixel(x, y) == qRgb(0, 0, 0) ? QLatin1Char('#') : QLatin1Char('.');
        QCOMPARE(row, rows.at(y));
    }
}

// A spec is a name, optionally followed by "/size" and "/s". Without a size the result is 100 x
// 100, and "s" crops to fill the square instead of fitting.
void TestCQmlResourcesProvider::avatarPixels_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("colour");

    // alice's 200 x 100 avatar: fitted it is 100 x 50 in the middle band.
    QTest::newRow("fitted, above the picture") << "alice" << 100 << QPoint(50, 10) << Transparent;
    QTest::newRow("fitted, left half") << "alice" << 100 << QPoint(25, 50) << qRgb(255, 0, 0);
    QTest::newRow("fitted, right half") << "alice" << 100 << QPoint(75, 50) << qRgb(0, 0, 255);
    // Cropped to 40 x 40 it fills the square: 80 x 40, centred.
    QTest::newRow("cropped, corner filled") << "alice/40/s" << 40 << QPoint(0, 0) << qRgb(255, 0, 0);
    // Scaled to 80 x 40 and shifted 20 pixels left, x 30 lands at 50 of 80, in the blue right
    // half. x 0 lands at 20, in the red left half.
    QTest::newRow("cropped, right of the middle") << "alice/40/s" << 40 << QPoint(30, 20) << qRgb(0, 0, 255);
    // Fitted to 40 x 20, the picture spans rows 10 to 29, leaving row 5 transparent.
    QTest::newRow("a size but no s fits") << "alice/40" << 40 << QPoint(20, 5) << Transparent;
    QTest::newRow("own user") << "me/30/s" << 30 << QPoint(15, 15) << qRgb(255, 0, 255);
    QTest::newRow("contact without avatar") << "bob" << 100 << QPoint(2, 2) << BlankBackground;
    QTest::newRow("empty user name") << "/40/s" << 40 << QPoint(1, 1) << BlankBackground;
    // Cropped to 2048 x 1024 with a 512 shift, x 1000 lands at 1512, in the blue half.
    QTest::newRow("largest size") << "alice/1024/s" << 1024 << QPoint(1000, 500) << qRgb(0, 0, 255);
}

void TestCQmlResourcesProvider::avatarPixels()
{
    QFETCH(QString, spec);
    QFETCH(int, size);
    QFETCH(QPoint, at);
    QFETCH(QRgb, colour);
    const QImage image = decoded(provider()->getAvatar(spec));
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.pixel(at), colour);
    // The data tag, with spaces made dashes, names the kept picture.
    keep(image, QStringLiteral("avatar-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void TestCQmlResourcesProvider::avatarRefusedSizes_data()
{
    QTest::addColumn<QString>("spec");
    QTest::newRow("not a number") << "alice/x";
    QTest::newRow("zero") << "alice/0";
    QTest::newRow("negative") << "alice/-40/s";
    QTest::newRow("gigantic") << "alice/100000/s";
    // 1024 is accepted in avatarPixels, so 1025 is the first refused size.
    QTest::newRow("just above the bound") << "alice/1025";
    // A name holding "/" puts its second half where the size goes.
    QTest::newRow("name with a slash") << "ali/ce/31/s";
}

void TestCQmlResourcesProvider::avatarRefusedSizes()
{
    QFETCH(QString, spec);
    // A refused spec yields empty bytes, not a placeholder picture.
    QVERIFY(provider()->getAvatar(spec).isEmpty());
}

void TestCQmlResourcesProvider::notificationShowsTheLogo()
{
    const QImage image = decoded(provider()->getAvatar(QStringLiteral("notification/31/s")));
    QCOMPARE(image.size(), QSize(31, 31));
    // Checked against the logo's known pixel in the upper middle. The bottom-right corner stays
    // transparent.
    QCOMPARE(image.pixel(15, 6), qRgb(0x2f, 0x6f, 0xbf));
    QCOMPARE(seen(image.pixel(30, 30)), Transparent);
    keep(image, QStringLiteral("avatar-notification"));
}

void TestCQmlResourcesProvider::blankAndUndecodableAvatars()
{
    const QImage blank = decoded(provider()->getAvatar(QStringLiteral("bob")));
    QCOMPARE(blank.pixel(50, 38), BlankFigure);
    keep(blank, QStringLiteral("avatar-blank"));

    // For eve the provider still returns a picture of the asked size, one that is fully
    // transparent.
    const QImage undecodable = decoded(provider()->getAvatar(QStringLiteral("eve/45/s")));
    QCOMPARE(undecodable.size(), QSize(45, 45));
    QVERIFY(isTransparent(undecodable));
}

void TestCQmlResourcesProvider::outsidePicturesDecodeWithinABound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("largestSide");
    QTest::addColumn<QSize>("size");

    // 3000 x 1500 is above the 1024 bound, and halving the ratio gives the expected 1024 x 512.
    QImage wide(3000, 1500, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QTest::newRow("within the bound") << twoColourPng(40, 30, Qt::red, Qt::blue) << 1024 << QSize(40, 30);
    QTest::newRow("a PNG above it, scaled while decoding") << pictureBytes(wide, "PNG") << 1024 << QSize(1024, 512);
    QTest::newRow("a JPEG above it, scaled while decoding") << pictureBytes(wide, "JPG") << 1024 << QSize(1024, 512);
    QTest::newRow("an icon") << twoColourPng(64, 64, Qt::red, Qt::blue) << 16 << QSize(16, 16);
    // 100000 x 1 scaled to width 1024 would round its height to zero; at least one row is kept.
    QTest::newRow("a thin strip keeps a row") << monoPicture(100000, 1) << 1024 << QSize(1024, 1);
    QTest::newRow("a BMP small enough to decode whole") << monoPicture(1500, 1500, "BMP")
                                                        << 1024 << QSize(1024, 1024);
    // A 1500-pixel-square BMP is decoded and then scaled, but a 3000-pixel-square one is refused.
    // A refused or undecodable input gives a null image, whose size is 0 x 0.
    QTest::newRow("a BMP too large to decode whole") << monoPicture(3000, 3000, "BMP")
                                                     << 1024 << QSize(0, 0);
    QTest::newRow("declaring 20000 x 20000") << monoPicture(20000, 20000) << 1024 << QSize(0, 0);
    QTest::newRow("not a picture") << QByteArray("not a picture") << 1024 << QSize(0, 0);
    QTest::newRow("nothing") << QByteArray() << 1024 << QSize(0, 0);
}

void TestCQmlResourcesProvider::outsidePicturesDecodeWithinABound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, largestSide);
    QFETCH(QSize, size);
    // largestSide bounds the longer side of the result, keeping the aspect ratio.
    const QImage picture = OutsidePictures::decode(bytes, largestSide);
    QCOMPARE(picture.size(), size);
}

// A contact's avatar of 1.2 MB that would decode to 1.6 GB shows as no picture.
void TestCQmlResourcesProvider::hugeAvatarIsRefused()
{
    // The contact stays in the shared account for every later slot.
    m_account->getContacts()->setSetting(QStringLiteral("huge/username"), "huge");
    m_account->getContacts()->setSetting(QStringLiteral("huge/vcard/avatar"), monoPicture(20000, 20000));
    const QImage huge = decoded(provider()->getAvatar(QStringLiteral("huge/45/s")));
    QCOMPARE(huge.size(), QSize(45, 45));
    // Too large to decode, the avatar still comes back as a transparent 45 x 45 picture.
    QVERIFY(isTransparent(huge));
}

// One request per picture, nothing cached: the refused first request gives
// the blank avatar, the next one carol's own.
void TestCQmlResourcesProvider::nonContactAsksTheServerForEveryPicture()
{
    // Only the next getUserAvatar request is refused, so the first carol request fails and the
    // second succeeds. That second success shows the failed result was not cached.
    m_standin.control().refuse(QStringLiteral("Server::getUserAvatar"), 1);
    QCOMPARE(decoded(provider()->getAvatar(QStringLiteral("carol/40/s"))).pixel(20, 20), BlankFigure);
    QCOMPARE(decoded(provider()->getAvatar(QStringLiteral("carol/40/s"))).pixel(20, 20), qRgb(0, 255, 0));
    // The server has no picture of dave, nor of someone it does not know.
    QCOMPARE(decoded(provider()->getAvatar(QStringLiteral("dave"))).pixel(2, 2), BlankBackground);
    // A name containing non-ASCII letters that the server does not know also gives the blank
    // avatar.
    QCOMPARE(decoded(provider()->getAvatar(QStringLiteral("øyvind/40/s"))).pixel(1, 1), BlankBackground);
}

void TestCQmlResourcesProvider::progressIndicator_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("down");
    QTest::newRow("nothing") << "0/0" << 0 << 0;
    QTest::newRow("half up, whole down") << "50/100" << 50 << 100;
    QTest::newRow("quarter down") << "0/25" << 0 << 25;
    // Percentages are clamped: 250 shows as 100 and -20 as 0.
    QTest::newRow("past the ends") << "250/-20" << 100 << 0;
    // A single number sets only the up half; a missing or unparsable value counts as 0.
    QTest::newRow("one number") << "50" << 50 << 0;
    QTest::newRow("no numbers") << "" << 0 << 0;
    QTest::newRow("not numbers") << "a/b" << 0 << 0;
}

// Set mask pixels are white above the percentage and green from it down;
// pixels outside the masks stay transparent.
void TestCQmlResourcesProvider::progressIndicator()
{
    QFETCH(QString, spec);
    QFETCH(int, up);
    QFETCH(int, down);
    const QImage image = decoded(provider()->getProgressIndicator(spec));
    QCOMPARE(image.size(), QSize(16, 16));
    // A row is white while its centre lies above the filled part. At 50, row 7 has its centre at
    // 7.5/16 = 0.47 < 0.5 and is white, while row 8 at 0.53 is green. A percentage of 0 or less
    // leaves the whole mask transparent.
    const auto expected = [](const QStringList& rows, int percent, int x, int y) {
        if (percent <= 0 || y >= rows.size() || rows.at(y).at(x) != QLatin1Char('#'))
            return Transparent;
        return (y + 0.5) / 16.0 < 1.0 - percent / 100.0 ? White : Green;
    };
    // The left eight columns show the down mask and the right eight the up mask.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            QCOMPARE(image.pixel(x, y), expected(ProgressDownRows, down, x, y));
            QCOMPARE(image.pixel(x + 8, y), expected(ProgressUpRows, up, x, y));
        }
    }
    // Scaled eight times so a person can see the pixels; the spec with dashes names the file.
    keep(image.scaled(128, 128), QStringLiteral("progress-") + QString(spec).replace(QLatin1Char('/'), QLatin1Char('-')));
}

void TestCQmlResourcesProvider::transferArrow_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("firstRow");
    // Only a percentage of exactly 0 gives the gray picture. -1 gives the coloured one with none
    // of its 26 rows shown.
    QTest::newRow("download idle") << true << 0 << "arrowdownloadgray" << 0;
    QTest::newRow("upload idle") << false << 0 << "arrowuploadgray" << 0;
    QTest::newRow("download half") << true << 50 << "arrowdownload" << 13;
    // 10 percent of 26 rows is 2.6, and rows 24 and 25 show.
    QTest::newRow("upload 10") << false << 10 << "arrowupload" << 24;
    QTest::newRow("download whole") << true << 100 << "arrowdownload" << 0;
    QTest::newRow("download past the end") << true << 150 << "arrowdownload" << 0;
    QTest::newRow("negative") << true << -1 << "arrowdownload" << 26;
}

// From firstRow down the picture shows, above it nothing.
void TestCQmlResourcesProvider::transferArrow()
{
    QFETCH(bool, download);
    QFETCH(int, percent);
    QFETCH(QString, picture);
    QFETCH(int, firstRow);
    ensureCommonResources();
    // Converted to ARGB32 so its pixels compare directly with the provider's output.
    const QImage arrow =
        QImage(QStringLiteral(":/Ombrix/Resources/") + picture + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(arrow.size(), QSize(20, 26));
    const QImage image = provider()->getTransferArrow(download, percent).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(20, 26));
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 20; ++x)
            QCOMPARE(seen(image.pixel(x, y)), y < firstRow ? Transparent : seen(arrow.pixel(x, y)));
    keep(image.scaled(80, 104), QStringLiteral("arrow-") + QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void TestCQmlResourcesProvider::compiledResources()
{
    ensureCommonResources();
    QFile flag(QStringLiteral(":/Flags/Resources/NO.png"));
    QVERIFY(flag.open(QIODevice::ReadOnly));
    // The res scheme path starts with '/'; its bytes must equal the compiled file's bytes exactly.
    QCOMPARE(provider()->getResource(QStringLiteral("res"), QStringLiteral("/Flags/Resources/NO.png")), flag.readAll());
    // getCompiledResource takes the path without the leading '/' and returns empty bytes for a
    // missing file.
    QVERIFY(provider()->getCompiledResource(QStringLiteral("Flags/Resources/XX.png")).isEmpty());
    // What QML asks for and the program does not have shows nothing.
    const QImage missing = decoded(provider()->getResource(QStringLiteral("res"), QStringLiteral("/Flags/Resources/XX.png")));
    // Through getResource a missing file becomes a 1 x 1 fully transparent picture rather than
    // empty bytes.
    QCOMPARE(missing.size(), QSize(1, 1));
    QCOMPARE(qAlpha(missing.pixel(0, 0)), 0);
}

void TestCQmlResourcesProvider::activityIcon()
{
    // The icon is stored as an account setting under "activityhandlers/" plus the activity name.
    m_account->setSetting(QStringLiteral("activityhandlers/chat"), twoColourPng(32, 32, Qt::yellow, Qt::yellow));
    const QImage icon = decoded(provider()->getResource(QStringLiteral("activity"), QStringLiteral("/chat")));
    // The 32 x 32 setting comes back scaled to 16 x 16.
    QCOMPARE(icon.size(), QSize(16, 16));
    QCOMPARE(icon.pixel(8, 8), qRgb(255, 255, 0));
    QVERIFY(provider()->getActivityIcon(QStringLiteral("nosuchactivity")).isEmpty());
    const QImage missing = decoded(provider()->getResource(QStringLiteral("activity"), QStringLiteral("/nosuchactivity")));
    QCOMPARE(missing.size(), QSize(1, 1));
    QCOMPARE(qAlpha(missing.pixel(0, 0)), 0);
}

void TestCQmlResourcesProvider::pluginEntryIcon()
{
    VPluginUIPlug page;
    page.name = QStringLiteral("notes");
    page.icon = QImage(24, 20, QImage::Format_ARGB32);
    page.icon.fill(Qt::cyan);
    VPluginUIPlug userPage;
    userPage.name = QStringLiteral("wall");
    userPage.icon = QImage(10, 10, QImage::Format_ARGB32);
    userPage.icon.fill(Qt::darkGreen);
    VPluginUIPlug noIcon;
    noIcon.name = QStringLiteral("plain");
    // The page without an icon checks that a page with no picture gives empty bytes.
    m_pages.addOperationsWidgets(QString(), {page, noIcon});
    m_pages.addUserOperationsWidgets(QString(), {userPage});

    const QImage icon = decoded(provider()->getResource(QStringLiteral("pluginicon"), QStringLiteral("/notes")));
    // Unlike activity icons, plugin icons keep their own size, here 24 x 20.
    QCOMPARE(icon.size(), QSize(24, 20));
    QCOMPARE(icon.pixel(3, 3), qRgb(0, 255, 255));
    // Pages from the user operations list are found as well as operations pages.
    QCOMPARE(decoded(provider()->getPluginEntryIcon(QStringLiteral("wall"))).size(), QSize(10, 10));
    QVERIFY(provider()->getPluginEntryIcon(QStringLiteral("plain")).isEmpty());
    QVERIFY(provider()->getPluginEntryIcon(QStringLiteral("nosuchpage")).isEmpty());
}

void TestCQmlResourcesProvider::builtInRouting_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("known");
    // Scheme names are matched case-sensitively, so "Avatar" is unknown.
    for (const char* scheme : {"avatar", "pluginicon", "res", "activity", "progressindicator"})
        QTest::newRow(scheme) << scheme << true;
    QTest::newRow("other case") << "Avatar" << false;
    QTest::newRow("qrc") << "qrc" << false;
    QTest::newRow("file") << "file" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCQmlResourcesProvider::builtInRouting()
{
    QFETCH(QString, scheme);
    QFETCH(bool, known);
    QCOMPARE(provider()->isKnownScheme(scheme), known);
    if (!known)
        QVERIFY(provider()->getResource(scheme, QStringLiteral("/alice")).isEmpty());
}

// The test class declares Q_OBJECT inside this .cpp, so the generated moc file must be included
// here.
DOVRECAN_ISOLATED_TEST_MAIN(TestCQmlResourcesProvider, QApplication)
#include "tst_cqmlresourcesprovider.moc"
