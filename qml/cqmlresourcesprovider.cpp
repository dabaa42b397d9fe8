/*
 * Answers the QML pages' picture URLs. isKnownScheme and getResource check the built-in schemes
 * first, then each IVPlugin in load order, and the first plug-in that claims a scheme supplies its
 * bytes. Built-in requests go through getBuiltInResource, which strips the leading slash, picks a
 * handler by scheme and turns an empty answer into a transparent 1 x 1 PNG. Handlers paint on
 * transparent ARGB32 QImages and encode them with toPng.
 */
#include "cqmlresourcesprovider.h"

#include "commonresources.h"
#include "cpluginslist.h"
#include "ivplugin.h"
#include "ombrixaccount.h"
#include "mainservercommands.h"
#include "outsidepictures.h"
#include "vdatastructure.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

const QString BlankAvatar = QStringLiteral(":/Ombrix/Resources/blankavatar.png");
const QString ProductLogo = QStringLiteral(":Ombrix/Resources/ombrix100.png");

QImage transparentCanvas(int width, int height)
{
    // Filled transparent, so the margins around a fitted avatar or an arrow stay see-through.
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    return canvas;
}

QImage resourcePicture(const QString& path)
{
    ensureCommonResources();
    return QImage(path);
}

// The set (black) pixels of a mask, read from a QImage so that it works off
// the GUI thread, where a QBitmap may not be made.
QRegion maskRegion(const QString& path)
{
    const QImage mask = resourcePicture(path);
    QRegion region;
    for (int y = 0; y < mask.height(); ++y) {
        int start = -1;
        // x runs one past the last column, so a run that reaches the right edge is still closed. A
        // row set at columns 3 to 5 in width 6 gets start 3, and at x = 6 adds QRect(3, y, 3, 1).
        for (int x = 0; x <= mask.width(); ++x) {
            // Grey below 128 counts as set, so dark pixels form the mask.
            const bool set = x < mask.width() && qGray(mask.pixel(x, y)) < 128;
            if (set && start < 0)
                start = x;
            if (!set && start >= 0) {
                region += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return region;
}

// White above the percentage, green from it down to the bottom.
void fillArrow(QPainter& painter, const QString& mask, int dx, int gradientX, int percent)
{
    QPainterPath path;
    // The mask is shifted right by dx: 8 puts the upload arrow in the right half of the 16-pixel
    // canvas, and 0 keeps the download arrow on the left.
    path.addRegion(maskRegion(mask).translated(dx, 0));
    // The stop where white ends. Percent 30 gives 0.7, so the top 70% of the 16-pixel height is
    // white and the bottom 30% green.
    const double white = 1.0 - qBound(0, percent, 100) / 100.0;
    QLinearGradient gradient(gradientX, 0, gradientX, 16);
    gradient.setColorAt(0, QColor(255, 255, 255));
    gradient.setColorAt(white, QColor(255, 255, 255));
    // A stop just past the white one gives a hard edge instead of a blend; qMin keeps the stop
    // within 0..1.
    gradient.setColorAt(qMin(1.0, white + 0.0001), QColor(0, 255, 30));
    gradient.setColorAt(1, QColor(0, 255, 30));
    painter.fillPath(path, gradient);
}

} // namespace

CQmlResourcesProvider::CQmlResourcesProvider(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_builtInSchemes({QStringLiteral("avatar"), QStringLiteral("pluginicon"), QStringLiteral("res"),
                        QStringLiteral("activity"), QStringLiteral("progressindicator")})
{
}

QSharedPointer<OmbrixAccount> CQmlResourcesProvider::loggedInAccount() const
{
    return m_environment.account ? m_environment.account() : QSharedPointer<OmbrixAccount>();
}

QList<IVPlugin*> CQmlResourcesProvider::plugins() const
{
    QList<IVPlugin*> result;
    if (!m_environment.plugins)
        return result;
    // Objects that are not IVPlugin are skipped, and the list is built anew on every call.
    for (QObject* object : m_environment.plugins()) {
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            result.append(plugin);
    }
    return result;
}

bool CQmlResourcesProvider::isKnownScheme(const QString& scheme) const
{
    // A built-in scheme wins over any plug-in that claims the same name.
    if (isBuiltInScheme(scheme))
        return true;
    for (IVPlugin* plugin : plugins()) {
        if (plugin->checkQmlResourcePrefix(scheme))
            return true;
    }
    return false;
}

QByteArray CQmlResourcesProvider::getResource(const QString& scheme, const QString& rest) const
{
    if (isBuiltInScheme(scheme))
        return getBuiltInResource(scheme, rest);
    // Only the first plug-in in load order that claims the scheme is asked for its bytes.
    for (IVPlugin* plugin : plugins()) {
        if (plugin->checkQmlResourcePrefix(scheme))
            return plugin->getQmlResource(scheme, rest);
    }
    return QByteArray();
}

bool CQmlResourcesProvider::isBuiltInScheme(const QString& scheme) const
{
    return m_builtInSchemes.contains(scheme);
}

QByteArray CQmlResourcesProvider::getBuiltInResource(const QString& scheme, const QString& rest) const
{
    const QByteArray picture = builtInPicture(scheme, rest);
    // Qt Quick logs a decoding error for an empty answer, for every row that
    // asks: what the program does not have (a flag missing from the set, an
    // activity without a handler picture) is a transparent pixel instead.
    if (picture.isEmpty() && isBuiltInScheme(scheme)) {
        // Encoded once, on first use, and shared by every later empty answer. A scheme that is not
        // built in still gets empty bytes.
        static const QByteArray nothing = toPng(transparentCanvas(1, 1));
        return nothing;
    }
    return picture;
}

QByteArray CQmlResourcesProvider::builtInPicture(const QString& scheme, const QString& rest) const
{
    // The "/" right after the colon.
    const QString spec = rest.mid(1);
    if (scheme == QLatin1String("avatar"))
        return getAvatar(spec);
    if (scheme == QLatin1String("res"))
        return getCompiledResource(spec);
    if (scheme == QLatin1String("activity"))
        return getActivityIcon(spec);
    if (scheme == QLatin1String("pluginicon"))
        return getPluginEntryIcon(spec);
    if (scheme == QLatin1String("progressindicator"))
        return getProgressIndicator(spec);
    return QByteArray();
}

QByteArray CQmlResourcesProvider::getAvatar(const QString& spec) const
{
    const QStringList parts = spec.split(QLatin1Char('/'));
    const QString user = parts.at(0);
    // Without a second part the size is 100. A part that is not a number parses as 0 and is
    // refused below. "bob/64/s" gives user "bob", size 64 and cropping.
    const int size = parts.size() >= 2 ? parts.at(1).toInt(nullptr, 10) : 100;
    if (size < 1 || size > MaxAvatarSize) {
        qDebug() << "avatar refused: size" << parts.value(1) << "for" << user;
        return QByteArray();
    }
    const bool square = parts.size() >= 3 && parts.at(2) == QLatin1String("s");
    // With cropping the short side is scaled to size and the picture overflows the canvas.
    // Otherwise the long side is scaled to size, leaving transparent bands. A 200 x 100 picture at
    // 64 becomes 128 x 64 or 64 x 32.
    const auto fit = [size, square](const QImage& picture) {
        if (picture.isNull())
            return picture;
        return picture.scaled(size, size, square ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    };

    const QImage picture = fit(avatarPicture(user));
    QImage canvas = transparentCanvas(size, size);
    if (!picture.isNull()) {
        QPainter painter(&canvas);
        // Centres the picture: a 64 x 32 fit lands at (0, 16), and a 128 x 64 crop lands at (-32,
        // 0), with its sides cut off.
        painter.drawImage(size / 2 - picture.width() / 2, size / 2 - picture.height() / 2, picture);
    }
    return toPng(canvas);
}

// The picture before scaling: the logo, the own avatar, a contact's or the
// server's, else the blank avatar. Bytes that do not decode give a null
// picture, so the avatar shows transparent.
QImage CQmlResourcesProvider::avatarPicture(const QString& user) const
{
    // The "notification" user name always shows the product logo.
    if (user == QLatin1String("notification"))
        return resourcePicture(ProductLogo);
    QByteArray bytes;
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    const QString own = account ? account->getUserName() : QString();
    if (user.isEmpty()) {
        qDebug() << "avatar without a user name: the blank avatar";
    } else if (!own.isEmpty() && user == own) {
        bytes = account->getVCard()->GetValue(QStringLiteral("avatar"));
    } else {
        const VDataStructurePtr contacts = account ? account->getContacts() : VDataStructurePtr();
        // The contact is found by a "section" value equal to the user name. With no account, no
        // contacts or no match, the avatar is asked from the server.
        const VDataStructurePtr contact =
            contacts ? contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr())
                     : VDataStructurePtr();
        bytes = contact ? contact->getSetting(QStringLiteral("vcard/avatar")) : MainServerCommands::getUserAvatar(user);
    }
    // No bytes at all give the blank avatar, while bytes that do not decode give a null picture.
    if (bytes.isEmpty())
        return resourcePicture(BlankAvatar);
    const QImage picture = OutsidePictures::decode(bytes);
    if (picture.isNull())
        qDebug() << "avatar of" << user << "does not decode:" << bytes.size() << "bytes";
    return picture;
}

QByteArray CQmlResourcesProvider::getCompiledResource(const QString& path) const
{
    ensureCommonResources();
    // The path "Ombrix/Resources/x.png" opens ":/Ombrix/Resources/x.png".
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray CQmlResourcesProvider::getActivityIcon(const QString& name) const
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account)
        return QByteArray();
    const QImage picture =
        OutsidePictures::decode(account->getSetting(QStringLiteral("activityhandlers/") + name), 16);
    if (picture.isNull())
        return QByteArray();
    // Scaled to fit 16 x 16 with its aspect ratio kept, so a 32 x 16 icon becomes 16 x 8.
    return toPng(picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QByteArray CQmlResourcesProvider::getPluginEntryIcon(const QString& name) const
{
    // Operation pages are searched first, then user pages; an empty name in the returned record
    // means no page has that name.
    const CPluginsList* list = m_environment.pluginPages ? m_environment.pluginPages() : nullptr;
    if (!list)
        return QByteArray();
    VPluginUIPlug entry = list->getOperationWidget(name);
    if (entry.name.isEmpty())
        entry = list->getUserOperationWidget(name);
    const QImage picture = entry.name.isEmpty() ? QImage() : entry.icon;
    // A null or zero-width icon gives empty bytes, which getBuiltInResource turns into a
    // transparent pixel.
    if (picture.width() < 1)
        return QByteArray();
    return toPng(picture);
}

QByteArray CQmlResourcesProvider::getProgressIndicator(const QString& spec) const
{
    // Empty parts are skipped, so "/50" and "50" both give up = 50. value() returns an empty
    // string for a missing part, and that reads as 0.
    const QStringList parts = spec.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int up = parts.value(0).toInt(nullptr, 10);
    const int down = parts.value(1).toInt(nullptr, 10);
    if (parts.size() < 2)
        qDebug() << "progress indicator" << spec << "lacks a number: it reads 0";

    QImage canvas = transparentCanvas(16, 16);
    QPainter painter(&canvas);
    // An arrow at 0 or below is not drawn at all.
    if (up > 0)
        fillArrow(painter, QStringLiteral(":/Ombrix/Resources/progressup.bmp"), 8, 8, up);
    if (down > 0)
        fillArrow(painter, QStringLiteral(":/Ombrix/Resources/progressdown.bmp"), 0, 0, down);
    // Painting is ended before the canvas is encoded.
    painter.end();
    return toPng(canvas);
}

QImage CQmlResourcesProvider::getTransferArrow(bool download, int percent) const
{
    QImage canvas = transparentCanvas(20, 26);
    const QString name = download ? QStringLiteral("arrowdownload") : QStringLiteral("arrowupload");
    const QImage picture =
        resourcePicture(QStringLiteral(":/Ombrix/Resources/") + name + (percent == 0 ? QStringLiteral("gray") : QString())
                        + QStringLiteral(".png"));
    QPainter painter(&canvas);
    if (percent != 0) {
        const float share = static_cast<float>(percent) / 100.0f;
        // The clip keeps the bottom share of the 26 rows. Percent 50 gives height 13 and top 13;
        // over 100 keeps all 26 rows, and below 0 keeps none.
        const int height = qBound(0, static_cast<int>(share * 26), 26);
        const int top = qBound(0, 26 - height, 26);
        painter.setClipRect(QRect(0, top, 20, height), Qt::ReplaceClip);
    }
    painter.drawImage(0, 0, picture);
    painter.end();
    return canvas;
}

QByteArray CQmlResourcesProvider::toPng(const QImage& picture)
{
    QByteArray bytes;
    // A null picture gives empty bytes rather than an encoded file.
    if (picture.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality -1 leaves the PNG writer at its default compression.
    picture.save(&buffer, "PNG", -1);
    return bytes;
}
