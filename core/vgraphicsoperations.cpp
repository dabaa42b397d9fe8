/*
 * Builds square UI images: status icons and country flags read from the resource bundle, and any
 * image centred on a transparent square. Each path scales with the aspect ratio kept and smooth
 * filtering; a size of zero or less gives a null image, as does a resource that fails to load.
 */
#include "vgraphicsoperations.h"

#include "commonresources.h"

#include <QPainter>

namespace {

QImage scaledToFit(const QString& resource, int size)
{
    // The ":/" paths below are read only after this has run.
    ensureCommonResources();
    const QImage image(resource);
    if (image.isNull() || size <= 0)
        return QImage();
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

VGraphicsOperations::VGraphicsOperations(QObject* parent)
    : QObject(parent)
{
}

QImage VGraphicsOperations::statusImage(int status, int size)
{
    // Any status other than 1 to 3, negatives included, shows the offline icon.
    switch (status) {
    case 1:
        return scaledToFit(QStringLiteral(":/Ombrix/Resources/status_online.png"), size);
    case 2:
        return scaledToFit(QStringLiteral(":/Ombrix/Resources/status_away.png"), size);
    case 3:
        return scaledToFit(QStringLiteral(":/Ombrix/Resources/status_dontdisturb.png"), size);
    default:
        return scaledToFit(QStringLiteral(":/Ombrix/Resources/status_offline.png"), size);
    }
}

QImage VGraphicsOperations::flagImage(QString code, int size)
{
    return scaledToFit(QStringLiteral(":/Flags/Resources/") + code + QStringLiteral(".png"), size);
}

QImage VGraphicsOperations::fitImage(QImage source, int size)
{
    if (size <= 0)
        return QImage();
    // A new QImage's pixels are uninitialised, so the fill is needed before drawing.
    QImage result(size, size, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A null source still yields a fully transparent square, not a null image.
    if (!source.isNull()) {
        const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centres the scaled copy: size 32 with a 32x16 result draws at (0, 8).
        painter.drawImage(size / 2 - scaled.width() / 2, size / 2 - scaled.height() / 2, scaled);
    }
    painter.end();
    return result;
}
