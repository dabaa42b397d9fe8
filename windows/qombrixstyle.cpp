/*
 * Paints the program's glass look on top of Qt's Fusion style. A proxy style takes over frames,
 * bevel buttons, tool bars, check boxes, the status bar, and the contact list's rows and header,
 * and hands every other element to Fusion. applyTo installs the style for the whole application,
 * together with a style sheet read from the resources. Public static helpers fill paths with a
 * white glass gradient or a dark shadow and draw a picture clipped into a rounded, glossy frame.
 * The contact list is recognised only by its object name.
 */
#include "qombrixstyle.h"

#include "commonresources.h"
#include "outsidepictures.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStyleOption>
#include <QWidget>

// Widgets whose objectName equals this string get the contact-list row and header painting below.
const char QOmbrixStyle::ContactListName[] = "listakontaktow";
// Loaded from the resources again each time a checked box is drawn.
const char QOmbrixStyle::CheckBoxPicture[] = ":/ombrixstyle/Resources/checkbox.png";
const char QOmbrixStyle::GlossyMaskPicture[] = ":/ombrixstyle/Resources/glossymaskthumnailsquare.png";

namespace {

// Every rounded shape here uses this radius in pixels, as an absolute size rather than a
// percentage of the rectangle.
const qreal CornerRadius = 5;

QPainterPath roundedPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, CornerRadius, CornerRadius, Qt::AbsoluteSize);
    return path;
}

bool isContactList(const QWidget* widget)
{
    return widget && widget->objectName() == QLatin1String(QOmbrixStyle::ContactListName);
}

QColor white(int alpha)
{
    // The bound matters because fillGlassPath subtracts up to 118 from its alpha: with 128 the
    // middle stop is 10, and with 100 it would be -18 and clamps to 0.
    return QColor(255, 255, 255, qBound(0, alpha, 255));
}

// The glass-backed box with its blue outline, and the picture when checked.
void drawCheckBox(const QStyleOption* option, QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect& r = option->rect;
    // The box sits 4 pixels lower and is 4 narrower and shorter than the option rectangle; a 16x16
    // rectangle gives a 12x12 box at top+4.
    const QRect box(r.left(), r.top() + 4, r.width() - 4, r.height() - 4);
    QPainterPath path;
    path.addRect(box);
    QOmbrixStyle::fillGlassPath(painter, path, 190);
    painter->setPen(QColor(0, 58, 165, 255));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
    if (option->state & QStyle::State_On) {
        // Scaled to the whole option rectangle, not to the shifted box, keeping its aspect ratio.
        const QImage picture = QImage(QLatin1String(QOmbrixStyle::CheckBoxPicture))
                                   .scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter->drawImage(r, picture, picture.rect());
    }
}

void drawToolBar(const QStyleOption* option, QPainter* painter)
{
    const QRect& r = option->rect;
    // The gradient's end ignores the top offset; a tool bar is drawn at 0.
    QLinearGradient gradient(r.x(), r.y(), r.x(), r.height() - 1);
    gradient.setColorAt(0, QColor(249, 249, 249));
    // Stops at 0.499 and 0.5 make a hard step at mid-height: the upper half is flat and the lower
    // half fades darker.
    gradient.setColorAt(0.499, QColor(249, 249, 249));
    gradient.setColorAt(0.5, QColor(242, 242, 242));
    gradient.setColorAt(1, QColor(232, 232, 232));
    // Starts 1 pixel in and ends 2 short of the right and bottom edges, so the outline pen stays
    // inside the rectangle.
    const QRectF inner(r.x() + 1, r.y() + 1, r.width() - 3, r.height() - 3);
    painter->fillPath(roundedPath(inner), gradient);
    painter->setPen(QColor(170, 170, 170));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(inner, CornerRadius, CornerRadius, Qt::AbsoluteSize);
}

void drawContactListHeader(const QStyleOption* option, QPainter* painter)
{
    const QRect& r = option->rect;
    QOmbrixStyle::fillGlassPath(painter, roundedPath(r), 200);
    painter->setPen(QColor(255, 255, 255, 255));
    painter->setBrush(Qt::NoBrush);
    // One pixel smaller in width and height, so the right and bottom edges of the outline lie
    // inside the option rectangle.
    painter->drawRoundedRect(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1), CornerRadius, CornerRadius,
                             Qt::AbsoluteSize);
}

} // namespace

QOmbrixStyle::QOmbrixStyle()
    : QProxyStyle(QStringLiteral("Fusion"))
{
}

void QOmbrixStyle::applyTo(QApplication& app)
{
    ensureCommonResources();
    QFile sheet(QStringLiteral(":/ombrixstyle/Resources/ombrixstyle.stt"));
    // A missing sheet is skipped and the style is still installed; the bytes are read as Latin-1.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromLatin1(sheet.readAll()));
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new QOmbrixStyle);
}

// Empty, so Fusion's standard palette is not imposed and the application keeps its own.
void QOmbrixStyle::polish(QPalette& /*palette*/)
{
}

void QOmbrixStyle::polish(QWidget* widget)
{
    // A progress bar paints its own groove; everything else lets what lies
    // beneath show through.
    if (qobject_cast<QProgressBar*>(widget))
        return;
    widget->setAutoFillBackground(false);
    // Without the opaque flag Qt paints what lies beneath first, which the translucent glass fills
    // need.
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void QOmbrixStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    switch (element) {
    case PE_Frame:
        // Frames that describe themselves (a frame option) get no outline.
        if ((option->type & 5) == 0) {
            painter->save();
            // Uses whatever pen and brush the painter already holds.
            painter->drawRoundedRect(option->rect, CornerRadius, CornerRadius, Qt::AbsoluteSize);
            painter->restore();
        }
        return;
    case PE_FrameTabWidget:
        return;
    case PE_PanelButtonBevel:
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        fillGlassPath(painter, roundedPath(option->rect), 128);
        painter->restore();
        return;
    case PE_PanelToolBar:
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->fillRect(option->rect, QColor(0, 0, 50, 100));
        painter->restore();
        return;
    case PE_IndicatorCheckBox:
        painter->save();
        drawCheckBox(option, painter);
        painter->restore();
        return;
    case PE_PanelItemViewItem:
        // Other item views break out to Fusion's own row painting.
        if (!isContactList(widget))
            break;
        // Hover and selection both fill, so a selected row under the mouse gets two layers and
        // comes out darker.
        if (option->state & State_MouseOver)
            painter->fillRect(option->rect, QColor(0, 0, 60, 100));
        if (option->state & State_Selected)
            painter->fillRect(option->rect, QColor(0, 0, 60, 160));
        return;
    case PE_PanelStatusBar:
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        fillGlassPath(painter, roundedPath(option->rect), 190);
        painter->restore();
        return;
    default:
        break;
    }
    // Reached for every element not handled above, and for the contact-list cases on any other
    // widget.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void QOmbrixStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case CE_HeaderSection:
        if (!isContactList(widget))
            break;
        painter->save();
        drawContactListHeader(option, painter);
        painter->restore();
        return;
    case CE_ToolBar:
        painter->save();
        drawToolBar(option, painter);
        painter->restore();
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void QOmbrixStyle::fillGlassPath(QPainter* painter, const QPainterPath& path, int alpha)
{
    const QRectF r = path.boundingRect();
    QLinearGradient gradient(r.left(), r.top(), r.left(), r.bottom());
    gradient.setColorAt(0, white(alpha));
    // With alpha 190 the stops are 190, 122, 72 and 92: a bright top half, a sharp drop at the
    // middle and a slight lift at the bottom.
    gradient.setColorAt(0.4999, white(alpha - 68));
    gradient.setColorAt(0.5, white(alpha - 118));
    gradient.setColorAt(1, white(alpha - 98));
    painter->fillPath(path, gradient);
}

void QOmbrixStyle::fillShadowPath(QPainter* painter, const QPainterPath& path)
{
    const QRectF r = path.boundingRect();
    // Ends at the height, not the bottom: a shadow is drawn near the top.
    QLinearGradient gradient(r.left(), r.top(), r.left(), r.height());
    gradient.setColorAt(0, QColor(0, 0, 0, 115));
    gradient.setColorAt(1, QColor(60, 60, 60, 30));
    painter->fillPath(path, gradient);
}

void QOmbrixStyle::drawGlossyThumbnail(QPainter* painter, const QImage& picture, const QPainterPath& path)
{
    const QRectF r = path.boundingRect();
    // The picture fits a square of the shorter side: a 40x30 path gives 30, so a 60x30 photo
    // becomes 30x15.
    const int side = static_cast<int>(qMin(r.width(), r.height()));
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Sized like the picture but drawn stretched over the whole bounding rectangle below.
    const QImage mask = QImage(QLatin1String(GlossyMaskPicture))
                            .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QLinearGradient gradient(r.left(), r.top(), r.left(), r.bottom());
    gradient.setColorAt(0, QColor(0, 91, 185));
    gradient.setColorAt(1, QColor(0, 39, 84));
    // The path is filled first, so margins the scaled picture leaves show blue rather than what
    // lies beneath.
    painter->fillPath(path, gradient);

    // The caller's own clip comes back afterwards.
    painter->save();
    painter->setClipPath(path, Qt::ReplaceClip);
    // Centres the picture in the bounding rectangle; integer halves of its size can leave it half
    // a pixel off.
    painter->drawImage(QPointF(r.left() + r.width() / 2 - scaled.width() / 2,
                               r.top() + r.height() / 2 - scaled.height() / 2),
                       scaled);
    painter->drawImage(r, mask);
    painter->restore();
    // Stroked after restore, outside the clip, so the outer half of the line is not cut away.
    painter->strokePath(path, QPen(QColor(0, 15, 50)));
}

void QOmbrixStyle::drawGlossyThumbnailFromData(QPainter* painter, const QByteArray& jpegBytes,
                                               const QPainterPath& path)
{
    // Decoded with the OutsidePictures size limit; bytes that do not decode draw nothing, not even
    // the frame.
    const QImage picture = OutsidePictures::decode(jpegBytes, OutsidePictures::MaxSide, "JPG");
    if (!picture.isNull())
        drawGlossyThumbnail(painter, picture, path);
}

void QOmbrixStyle::drawRoundedThumbnail(QPainter* painter, const QImage& picture, const QRect& rect)
{
    drawGlossyThumbnail(painter, picture, roundedPath(rect));
}

void QOmbrixStyle::drawRoundedThumbnailFromData(QPainter* painter, const QByteArray& jpegBytes, const QRect& rect)
{
    drawGlossyThumbnailFromData(painter, jpegBytes, roundedPath(rect));
}
