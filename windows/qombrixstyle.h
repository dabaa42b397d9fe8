#ifndef QOMBRIXSTYLE_H
#define QOMBRIXSTYLE_H

#include <QProxyStyle>

class QApplication;
class QImage;
class QPainterPath;

// The application's widget style: Fusion underneath, with glass frames and
// bevel buttons, a drawn check box, translucent tool-bar panels, a glass
// status bar, and hover, selection and header painting for the contact list
// (the widget named "listakontaktow"). Also paints glossy thumbnails for
// whoever draws avatars. Stateless: the pictures are read from the resources
// at each use.
class QOmbrixStyle : public QProxyStyle
{
    Q_OBJECT
public:
    QOmbrixStyle();

    // The program's look: the style sheet, read as Latin-1, and this style.
    static void applyTo(QApplication& app);

    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // A white sheen, brightest at the top and broken at half height; alpha
    // is the top's opacity and must be at least 118.
    static void fillGlassPath(QPainter* painter, const QPainterPath& path, int alpha);
    static void fillShadowPath(QPainter* painter, const QPainterPath& path);
    static void drawGlossyThumbnail(QPainter* painter, const QImage& picture, const QPainterPath& path);
    // Draws nothing unless the bytes hold a JPEG picture.
    static void drawGlossyThumbnailFromData(QPainter* painter, const QByteArray& jpegBytes, const QPainterPath& path);
    static void drawRoundedThumbnail(QPainter* painter, const QImage& picture, const QRect& rect);
    static void drawRoundedThumbnailFromData(QPainter* painter, const QByteArray& jpegBytes, const QRect& rect);

    static const char ContactListName[];
    static const char CheckBoxPicture[];
    static const char GlossyMaskPicture[];
};

#endif
