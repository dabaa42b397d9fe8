// Avatar pictures served to QML Images through the engine's network access
// (the "avatar" scheme, 40 x 40 cropped, 200 contacts), beside the same 200
// pictures loaded from PNG files through file: URLs in the same run: pictures
// per second each way and the ratio. Then getAvatar alone beside a bare
// QImage scale plus PNG encode of the same source pictures, per picture.
// Images ask with cache: false, so every round renders and loads anew.
//
// Usage: bench_avatars [contacts, default 200] [rounds, default 10]

#include "cdeclarativeview.h"
#include "cqmlresourcesprovider.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "spread.h"
#include "vdatastructure.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    return bytes;
}

// A 100 x 100 picture per contact, a colour and a band of its own, as a
// photo is never a flat colour.
QImage sourcePicture(int i)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    QPainter painter(&image);
    painter.fillRect(0, i % 60, 100, 25, QColor::fromHsv((i * 53) % 360, 200, 120));
    painter.drawEllipse(20, 20, 60, 60);
    return image;
}

QSharedPointer<OmbrixAccount> makeAccount(int count)
{
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    for (int i = 0; i < count; ++i) {
        const QString user = QStringLiteral("user%1").arg(i);
        account->getContacts()->setSetting(user + QStringLiteral("/username"), user.toUtf8());
        account->getContacts()->setSetting(user + QStringLiteral("/vcard/avatar"), png(sourcePicture(i)));
    }
    return account;
}

// A grid of count Images whose sources are prefix + index + suffix; the root
// counts the pictures that reached Ready.
QByteArray gridPage(int count, const QString& prefix, const QString& suffix)
{
    return QStringLiteral("import QtQuick 2.0\n"
                          "Grid { columns: 20; property int ready: 0\n"
                          "  Repeater { model: %1\n"
                          "    Image { width: 40; height: 40; cache: false; asynchronous: true\n"
                          "      source: \"%2\" + index + \"%3\"\n"
                          "      onStatusChanged: if (status === Image.Ready) parent.ready++ } } }\n")
        .arg(count)
        .arg(prefix, suffix)
        .toUtf8();
}

// Milliseconds from loading the page until every picture is Ready.
double loadAll(CDeclarativeView& view, const QUrl& page, int count)
{
    QElapsedTimer timer;
    timer.start();
    view.loadSource(page);
    QObject* root = view.pageRootObject();
    while (root && root->property("ready").toInt() < count) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (timer.elapsed() > 60000) {
            std::fprintf(stderr, "pictures not ready after 60 s: %d of %d\n", root->property("ready").toInt(), count);
            std::exit(1);
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

QUrl writePage(const QTemporaryDir& dir, const QString& name, const QByteArray& qml)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    return QUrl::fromLocalFile(file.fileName());
}

void printSpread(const char* what, const Spread& s, const char* unit)
{
    std::printf("  %-44s min %9.3f  median %9.3f  max %9.3f %s\n", what, s.min, s.median, s.max, unit);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (count < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_avatars [contacts] [rounds]\n");
        return 2;
    }
    QTemporaryDir dir;
    MainClass* hub = MainClass::instance();
    hub->setAccount(makeAccount(count));
    CQmlResourcesProvider* provider = hub->resourcesProvider();

    // The baseline's files: the very pictures the scheme serves.
    for (int i = 0; i < count; ++i) {
        QFile file(dir.filePath(QStringLiteral("user%1.png").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(provider->getAvatar(QStringLiteral("user%1/40/s").arg(i))) < 0)
            return 1;
    }
    const QUrl schemePage = writePage(dir, QStringLiteral("scheme.qml"), gridPage(count, QStringLiteral("avatar:/user"), QStringLiteral("/40/s")));
    const QUrl filePage = writePage(dir, QStringLiteral("files.qml"),
                                    gridPage(count, QUrl::fromLocalFile(dir.filePath(QStringLiteral("user"))).toString(),
                                             QStringLiteral(".png")));

    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    view.resize(800, 40 * ((count + 19) / 20));
    view.show();
    // One round each first, so neither side pays for starting the engine's threads.
    loadAll(view, schemePage, count);
    loadAll(view, filePage, count);

    QList<double> schemeRates, fileRates, ratios;
    for (int round = 0; round < rounds; ++round) {
        const double schemeMs = loadAll(view, schemePage, count);
        const double fileMs = loadAll(view, filePage, count);
        schemeRates << count / (schemeMs / 1000);
        fileRates << count / (fileMs / 1000);
        ratios << schemeMs / fileMs;
    }
    std::printf("%d avatars, 40 x 40 cropped, to QML Images, %d rounds\n", count, rounds);
    printSpread("avatar: scheme through the network access", spread(schemeRates), "pictures/s");
    printSpread("PNG files through file: URLs", spread(fileRates), "pictures/s");
    printSpread("time ratio, scheme / files", spread(ratios), "");

    QList<double> avatarUs, bareUs;
    QList<QImage> sources;
    for (int i = 0; i < count; ++i)
        sources << sourcePicture(i);
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i)
            bytes += provider->getAvatar(QStringLiteral("user%1/40/s").arg(i)).size();
        avatarUs << timer.nsecsElapsed() / 1e3 / count;
        timer.restart();
        for (int i = 0; i < count; ++i)
            bytes += png(sources.at(i).scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)).size();
        bareUs << timer.nsecsElapsed() / 1e3 / count;
        if (bytes == 0)
            return 1;
    }
    std::printf("per picture, %d pictures, %d rounds\n", count, rounds);
    printSpread("getAvatar", spread(avatarUs), "us");
    printSpread("bare QImage scale plus PNG encode", spread(bareUs), "us");
    std::printf("  median ratio getAvatar / bare: %.2f\n", spread(avatarUs).median / spread(bareUs).median);
    return 0;
}
