#ifndef CQMLRESOURCESPROVIDER_H
#define CQMLRESOURCESPROVIDER_H

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CPluginsList;
class IVPlugin;
class OmbrixAccount;

// Renders the pictures that QML pages name through the program's own URL
// schemes ("avatar", "pluginicon", "res", "activity", "progressindicator")
// and hands the plug-ins' schemes to the plug-in that claims them. Nothing is
// cached: each request renders anew from the account, the server, the plug-in
// list or the compiled-in resources.
//
// Called on the QML image-reader threads and, for getAvatar and
// getTransferArrow, on the GUI thread. It holds no state of its own and reads
// its environment's account and lists as copies taken under their locks, so
// it needs no lock. Pictures are painted on QImages only, never on platform pixmaps.
class CQmlResourcesProvider : public QObject
{
    Q_OBJECT

public:
    // The largest avatar side a URL may ask for: the pages ask for at most
    // 200, and a name from the server must not make the image thread paint
    // a canvas of gigabytes.
    static constexpr int MaxAvatarSize = 1024;

    // Where the pictures come from: the logged-in account, the loaded
    // plug-ins (QObjects implementing IVPlugin, in load order) and the
    // plug-in page list. Each is asked on the thread that renders, when it
    // renders; an empty source answers nothing.
    struct Environment
    {
        std::function<QSharedPointer<OmbrixAccount>()> account;
        std::function<QList<QObject*>()> plugins;
        std::function<const CPluginsList*()> pluginPages;
    };

    explicit CQmlResourcesProvider(Environment environment, QObject* parent = nullptr);

    // A built-in scheme, or one that a loaded plug-in claims.
    bool isKnownScheme(const QString& scheme) const;
    // The bytes for a URL; rest is the URL text after the first ":".
    QByteArray getResource(const QString& scheme, const QString& rest) const;
    bool isBuiltInScheme(const QString& scheme) const;
    // A picture for every built-in scheme: one the handler does not have is a
    // transparent 1 x 1 PNG. Other schemes give empty bytes.
    QByteArray getBuiltInResource(const QString& scheme, const QString& rest) const;

    // spec: user [/ size [/ s]]; PNG of a size x size picture, fitted inside
    // or, with "s", cropped to fill it. Empty for a size that is not a number
    // from 1 to MaxAvatarSize.
    QByteArray getAvatar(const QString& spec) const;
    // The compiled-in resource ":/" + path, unchanged; empty when missing.
    QByteArray getCompiledResource(const QString& path) const;
    // The icon a plug-in stored for an activity, as a 16 x 16 PNG.
    QByteArray getActivityIcon(const QString& name) const;
    // The icon of a plug-in's page or user page, as PNG at its own size.
    QByteArray getPluginEntryIcon(const QString& name) const;
    // spec: up / down percentages; a 16 x 16 PNG with the download arrow in
    // the left half and the upload arrow in the right, green from the bottom
    // up to each percentage. A missing number reads 0.
    QByteArray getProgressIndicator(const QString& spec) const;
    // The 20 x 26 arrow of the central pane: grey and whole at 0, else the
    // coloured arrow from the bottom up to percent, held to 0..100.
    QImage getTransferArrow(bool download, int percent) const;

    static QByteArray toPng(const QImage& picture);

private:
    QByteArray builtInPicture(const QString& scheme, const QString& rest) const;
    QImage avatarPicture(const QString& user) const;
    QSharedPointer<OmbrixAccount> loggedInAccount() const;
    QList<IVPlugin*> plugins() const;

    Environment m_environment;
    QStringList m_builtInSchemes;
};

#endif
