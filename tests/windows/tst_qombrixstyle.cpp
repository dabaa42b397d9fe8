// The application style painted into pictures with crafted options, and its
// style sheet applied to the widgets it names.

#include "commonresources.h"
#include "picturebytes.h"
#include "qombrixstyle.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtTest>

#include <memory>

namespace {

// Canvases start in this grey, so a pixel still equal to it shows where a draw left the picture
// untouched.
const QColor Background(128, 128, 128);

// Premultiplied ARGB32 is the format QPainter draws into fastest; pixel() still returns
// unpremultiplied values.
QImage canvas(int width, int height, const QColor& fill = Background)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// What a translucent fill leaves over an opaque colour.
QColor over(const QColor& top, const QColor& under)
{
    const qreal a = top.alphaF();
    return QColor(qRound(top.red() * a + under.red() * (1 - a)), qRound(top.green() * a + under.green() * (1 - a)),
                  qRound(top.blue() * a + under.blue() * (1 - a)));
}

// Each colour channel may be off by the tolerance, which absorbs blending rounding, but alpha must
// match exactly.
bool near(QRgb actual, const QColor& expected, int tolerance = 2)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance && qAbs(qGreen(actual) - expected.green()) <= tolerance
           && qAbs(qBlue(actual) - expected.blue()) <= tolerance && qAlpha(actual) == expected.alpha();
}

// Formats a pixel for failure messages, so a failing check shows what was painted.
QString describe(QRgb pixel)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).arg(qAlpha(pixel));
}

// Data rows keep the element as an int, and this picks whether it is drawn with drawPrimitive or
// drawControl.
enum class Painted { Primitive, Control };

} // namespace

// One style object is shared by every slot.
class TestQOmbrixStyle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void checkBox_data();
    void checkBox();
    void contactListPainting_data();
    void contactListPainting();
    void frame_data();
    void frame();
    void panels_data();
    void panels();
    void polish_data();
    void polish();
    void glassStops_data();
    void glassStops();
    void thumbnailFromData_data();
    void thumbnailFromData();
    void styleSheetRules_data();
    void styleSheetRules();

private:
    QOmbrixStyle m_style;
};

void TestQOmbrixStyle::initTestCase()
{
    // The resources are loaded and both pictures checked here, so later slots do not fail merely
    // because a picture is missing.
    ensureCommonResources();
    QVERIFY(!QImage(QLatin1String(QOmbrixStyle::CheckBoxPicture)).isNull());
    QVERIFY(!QImage(QLatin1String(QOmbrixStyle::GlossyMaskPicture)).isNull());
}

void TestQOmbrixStyle::checkBox_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("checked") << true;
    QTest::newRow("unchecked") << false;
}

void TestQOmbrixStyle::checkBox()
{
    QFETCH(bool, checked);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 32, 32);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QImage image = canvas(32, 32);
    QPainter painter(&image);
    m_style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    painter.end();

    // The box's left edge runs down x = 0 from y = 4, blue over the grey.
    const QRgb edge = image.pixel(0, 20);
    // Blue must exceed red by more than 40; the unpainted grey has them equal.
    QVERIFY2(qBlue(edge) > qRed(edge) + 40, qPrintable(describe(edge)));
    // Above the box nothing is painted but the mark.
    QCOMPARE(image.pixel(2, 1), Background.rgb());
    // The glass lightens the box's upper half.
    QVERIFY(qRed(image.pixel(14, 8)) > Background.red() + 40);

    // Where the mark is opaque, a checked box shows exactly its pixel.
    const QImage mark = QImage(QLatin1String(QOmbrixStyle::CheckBoxPicture))
                            .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < mark.height(); ++y) {
        for (int x = 0; x < mark.width(); ++x) {
            if (qAlpha(mark.pixel(x, y)) != 255)
                continue;
            ++opaque;
            // A checked box must match every opaque mark pixel, and an unchecked one must differ
            // from each.
            QCOMPARE(image.pixel(x, y) == mark.pixel(x, y), checked);
        }
    }
    // This proves the loop actually compared pixels, not an empty or fully transparent mark.
    QVERIFY(opaque > 20);
}

void TestQOmbrixStyle::contactListPainting_data()
{
    QTest::addColumn<int>("painted");
    QTest::addColumn<int>("element");
    QTest::addColumn<QString>("widgetName");
    QTest::addColumn<int>("state");
    // Colours expected in the middle of the option's rectangle; none means
    // the base style's painting.
    QTest::addColumn<QList<QColor>>("fills");

    // Only the hover and selection layers are given as fills; rows with no fills expect the Fusion
    // style's painting.
    const int item = QStyle::PE_PanelItemViewItem;
    const int primitive = int(Painted::Primitive);
    const QColor hover(0, 0, 60, 100);
    const QColor selected(0, 0, 60, 160);
    const int on = QStyle::State_Enabled;
    QTest::newRow("hovered") << primitive << item << "listakontaktow" << (on | QStyle::State_MouseOver)
                             << QList<QColor>{hover};
    QTest::newRow("selected") << primitive << item << "listakontaktow" << (on | QStyle::State_Selected)
                              << QList<QColor>{selected};
    // The fills layer over white in list order. Hover gives about (155, 155, 179), and selection
    // over that gives about (58, 58, 104).
    QTest::newRow("hovered and selected") << primitive << item << "listakontaktow"
                                          << (on | QStyle::State_MouseOver | QStyle::State_Selected)
                                          << QList<QColor>{hover, selected};
    // The contact list with no hover or selection expects plain white, since no fill is layered.
    QTest::newRow("plain") << primitive << item << "listakontaktow" << on << QList<QColor>{};
    QTest::newRow("other view hovered and selected")
        << primitive << item << "otherlist" << (on | QStyle::State_MouseOver | QStyle::State_Selected)
        << QList<QColor>();
    QTest::newRow("header of another view") << int(Painted::Control) << int(QStyle::CE_HeaderSection) << "otherlist"
                                            << on << QList<QColor>();
}

void TestQOmbrixStyle::contactListPainting()
{
    QFETCH(int, painted);
    QFETCH(int, element);
    QFETCH(QString, widgetName);
    QFETCH(int, state);
    QFETCH(QList<QColor>, fills);

    // The style tells the contact list apart by the widget's object name, passed as the last draw
    // argument.
    QWidget view;
    view.setObjectName(widgetName);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 20);
    option.state = QStyle::State(state);
    option.palette = QApplication::palette();

    const QColor white(255, 255, 255);
    auto paint = [&](const QStyle* style) {
        QImage image = canvas(60, 20, white);
        QPainter painter(&image);
        if (painted == int(Painted::Primitive))
            style->drawPrimitive(QStyle::PrimitiveElement(element), &option, &painter, &view);
        else
            style->drawControl(QStyle::ControlElement(element), &option, &painter, &view);
        return image;
    };
    const QImage image = paint(&m_style);

    // Any other view must come out pixel-identical to a freshly created Fusion style.
    if (widgetName != QLatin1String(QOmbrixStyle::ContactListName)) {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QCOMPARE(image, paint(fusion.get()));
        return;
    }
    QColor expected = white;
    for (const QColor& fill : fills)
        expected = over(fill, expected);
    // near compares alpha exactly, and the painted pixel is opaque.
    expected.setAlpha(255);
    QVERIFY2(near(image.pixel(30, 10), expected), qPrintable(describe(image.pixel(30, 10))));
    // The corner matches too, so the fill covers the whole rectangle without rounding.
    QVERIFY(near(image.pixel(0, 0), expected));
}

void TestQOmbrixStyle::frame_data()
{
    QTest::addColumn<int>("optionType");
    QTest::addColumn<bool>("outlined");
    QTest::newRow("plain option: rounded outline") << int(QStyleOption::SO_Default) << true;
    QTest::newRow("button option: rounded outline") << int(QStyleOption::SO_Button) << true;
    QTest::newRow("frame option: nothing") << int(QStyleOption::SO_Frame) << false;
    QTest::newRow("focus option: nothing") << int(QStyleOption::SO_FocusRect) << false;
}

void TestQOmbrixStyle::frame()
{
    QFETCH(int, optionType);
    QFETCH(bool, outlined);
    QStyleOption option;
    option.type = optionType;
    option.rect = QRect(0, 0, 40, 30);

    QImage image = canvas(40, 30);
    QPainter painter(&image);
    // A red pen is set first: it must colour the outline and still be the pen after the draw.
    painter.setPen(Qt::red);
    m_style.drawPrimitive(QStyle::PE_Frame, &option, &painter);
    QCOMPARE(painter.pen().color(), QColor(Qt::red));
    painter.end();

    if (!outlined) {
        // Frame and focus options must leave the canvas exactly as filled.
        QCOMPARE(image, canvas(40, 30));
        return;
    }
    QCOMPARE(image.pixel(0, 15), QColor(Qt::red).rgb());
    QCOMPARE(image.pixel(20, 0), QColor(Qt::red).rgb());
    // Rounded: the corner itself stays clear.
    QCOMPARE(image.pixel(0, 0), Background.rgb());
    // The centre keeps the grey, so only an outline is drawn, with no fill.
    QCOMPARE(image.pixel(20, 15), Background.rgb());
}

void TestQOmbrixStyle::panels_data()
{
    QTest::addColumn<int>("painted");
    QTest::addColumn<int>("element");
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QColor>("expected");

    // The option's rectangle is 60 x 40 on grey.
    const int primitive = int(Painted::Primitive);
    QTest::newRow("tool-bar panel") << primitive << int(QStyle::PE_PanelToolBar) << QPoint(30, 20)
                                    << over(QColor(0, 0, 50, 100), Background);
    QTest::newRow("bevel button, top") << primitive << int(QStyle::PE_PanelButtonBevel) << QPoint(30, 0)
                                       << over(QColor(255, 255, 255, 128), Background);
    QTest::newRow("status bar, top") << primitive << int(QStyle::PE_PanelStatusBar) << QPoint(30, 0)
                                     << over(QColor(255, 255, 255, 190), Background);
    // The tab widget frame leaves its left edge unpainted.
    QTest::newRow("tab widget frame") << primitive << int(QStyle::PE_FrameTabWidget) << QPoint(0, 20) << Background;
    QTest::newRow("tool bar, upper half") << int(Painted::Control) << int(QStyle::CE_ToolBar) << QPoint(30, 10)
                                          << QColor(249, 249, 249);
    QTest::newRow("tool bar, outline") << int(Painted::Control) << int(QStyle::CE_ToolBar) << QPoint(1, 20)
                                       << QColor(170, 170, 170);
    QTest::newRow("tool bar, rounded corner") << int(Painted::Control) << int(QStyle::CE_ToolBar) << QPoint(1, 1)
                                              << Background;
}

void TestQOmbrixStyle::panels()
{
    QFETCH(int, painted);
    QFETCH(int, element);
    QFETCH(QPoint, where);
    QFETCH(QColor, expected);

    // A tool-bar option is used for every row, including the primitive panels.
    QStyleOptionToolBar option;
    option.rect = QRect(0, 0, 60, 40);
    option.state = QStyle::State_Enabled;
    QImage image = canvas(60, 40);
    QPainter painter(&image);
    if (painted == int(Painted::Primitive))
        m_style.drawPrimitive(QStyle::PrimitiveElement(element), &option, &painter);
    else
        m_style.drawControl(QStyle::ControlElement(element), &option, &painter);
    painter.end();
    const QRgb pixel = image.pixel(where);
    QVERIFY2(near(pixel, expected), qPrintable(describe(pixel)));
}

void TestQOmbrixStyle::polish_data()
{
    QTest::addColumn<bool>("progressBar");
    QTest::newRow("progress bar keeps its background") << true;
    QTest::newRow("label lets the background through") << false;
}

void TestQOmbrixStyle::polish()
{
    QFETCH(bool, progressBar);
    std::unique_ptr<QWidget> widget(progressBar ? static_cast<QWidget*>(new QProgressBar) : new QLabel);
    // Both flags are set first, so the checks below show what polish changed.
    widget->setAutoFillBackground(true);
    widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_style.polish(widget.get());
    // A progress bar keeps both flags; any other widget loses them.
    QCOMPARE(widget->autoFillBackground(), progressBar);
    QCOMPARE(widget->testAttribute(Qt::WA_OpaquePaintEvent), progressBar);

    QPalette palette(Qt::darkGreen);
    const QPalette before = palette;
    // Polishing a palette must change nothing.
    m_style.polish(palette);
    QCOMPARE(palette, before);
}

void TestQOmbrixStyle::glassStops_data()
{
    QTest::addColumn<int>("alpha");
    QTest::newRow("bevel") << 128;
    QTest::newRow("status bar") << 190;
    QTest::newRow("header") << 200;
}

void TestQOmbrixStyle::glassStops()
{
    QFETCH(int, alpha);
    // The picture is transparent and four pixels wide; the 1000-pixel path is sampled down column
    // 1.
    QImage image(4, 1001, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterPath path;
    path.addRect(0, 0, 4, 1000);
    QOmbrixStyle::fillGlassPath(&painter, path, alpha);
    painter.end();

    // Each pair is a row and its expected alpha. For alpha 128 these give 128, 60, 10 and 30; a
    // tolerance of 2 absorbs gradient rounding.
    const QList<QPair<int, int>> stops{{0, alpha}, {498, alpha - 68}, {502, alpha - 118}, {999, alpha - 98}};
    for (const auto& stop : stops) {
        const QRgb pixel = image.pixel(1, stop.first);
        QVERIFY2(qAbs(qAlpha(pixel) - stop.second) <= 2, qPrintable(describe(pixel)));
        // Red stays 255 at every row, since pixel() returns unpremultiplied colour and only alpha
        // varies.
        QCOMPARE(qRed(pixel), 255);
    }
}

void TestQOmbrixStyle::thumbnailFromData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("drawn");

    QImage red(50, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    QTest::newRow("jpeg") << pictureBytes(red, "JPG") << true;
    // Only JPEG data is expected to be drawn, so PNG, text and empty input must leave the canvas
    // as it was.
    QTest::newRow("png") << pictureBytes(red, "PNG") << false;
    QTest::newRow("text") << QByteArray("not a picture") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The frame header of a small JPEG rewritten to claim 20000 x 20000.
    QByteArray huge = pictureBytes(red, "JPG");
    const int frame = huge.indexOf("\xff\xc0");
    // indexOf returns -1 when the marker is absent, which would make the replace below write at
    // the wrong place.
    QVERIFY(frame > 0);
    huge.replace(frame + 5, 4, QByteArray::fromHex("4e204e20"));
    QTest::newRow("a JPEG declaring 20000 x 20000") << huge << false;
}

void TestQOmbrixStyle::thumbnailFromData()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, drawn);

    QImage image = canvas(100, 100);
    QPainter painter(&image);
    painter.setPen(Qt::green);
    QOmbrixStyle::drawRoundedThumbnailFromData(&painter, bytes, QRect(0, 0, 100, 100));
    // The green pen must survive the call, whether or not anything was drawn.
    QCOMPARE(painter.pen().color(), QColor(Qt::green));
    painter.end();

    if (!drawn) {
        QCOMPARE(image, canvas(100, 100));
        return;
    }
    // The picture fills the square; the sheen covers only its upper part.
    const QRgb lower = image.pixel(50, 85);
    // The lower part shows the red picture almost unchanged.
    QVERIFY2(qRed(lower) > 230 && qGreen(lower) < 25 && qBlue(lower) < 25, qPrintable(describe(lower)));
    const QRgb upper = image.pixel(50, 5);
    // The sheen over the upper part lifts green above 100, which plain red lacks.
    QVERIFY2(qGreen(upper) > 100, qPrintable(describe(upper)));
    // Dark outline on the left edge, the rounded corner untouched.
    const QRgb edge = image.pixel(0, 50);
    QVERIFY2(qRed(edge) < 80 && qBlue(edge) < 90, qPrintable(describe(edge)));
    // The corner keeps the grey, so the thumbnail is rounded.
    QCOMPARE(image.pixel(0, 0), Background.rgb());
}

void TestQOmbrixStyle::styleSheetRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QColor>("expected");

    // The points are chosen on borders and edges, and the colours are those the sheet's rules are
    // expected to paint there.
    QTest::newRow("operations frame border") << "QFrame" << "operationsFrame" << QPoint(0, 50) << QColor(0x00, 0x4f, 0x92);
    QTest::newRow("operations frame bottom") << "QFrame" << "operationsFrame" << QPoint(50, 98) << QColor(0xc7, 0xdf, 0xff);
    // Empty object names give the type-wide rule for that widget class.
    QTest::newRow("scroll area border") << "QScrollArea" << "" << QPoint(0, 50) << QColor(0x00, 0x4f, 0x92);
    QTest::newRow("personal info frame top") << "QFrame" << "personalInfoFrame" << QPoint(50, 1) << QColor(0xed, 0xf7, 0xff);
    QTest::newRow("personal info frame, no bottom border") << "QFrame" << "personalInfoFrame" << QPoint(50, 99)
                                                           << QColor(0xc1, 0xe5, 0xff);
    QTest::newRow("user's info frame bottom") << "QFrame" << "personalInfoFrameUser" << QPoint(50, 99)
                                              << QColor(0x2f, 0xff, 0x4c);
    QTest::newRow("main window top") << "QMainWindow" << "" << QPoint(50, 0) << QColor(0xf1, 0xf1, 0xf1);
    QTest::newRow("contact list border") << "QWidget" << "listakontaktow" << QPoint(0, 50) << QColor(0x00, 0x4f, 0x92);
}

void TestQOmbrixStyle::styleSheetRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, objectName);
    QFETCH(QPoint, where);
    QFETCH(QColor, expected);

    QFile sheet(QStringLiteral(":/ombrixstyle/Resources/ombrixstyle.stt"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // The sheet is read as Latin-1 and applied whole to each widget.
    const QString text = QString::fromLatin1(sheet.readAll());

    std::unique_ptr<QWidget> widget;
    if (kind == QLatin1String("QFrame"))
        widget.reset(new QFrame);
    else if (kind == QLatin1String("QScrollArea"))
        widget.reset(new QScrollArea);
    else if (kind == QLatin1String("QMainWindow"))
        widget.reset(new QMainWindow);
    else
        widget.reset(new QWidget);
    widget->setObjectName(objectName);
    // Without this attribute, a plain QWidget would not paint the background the sheet gives it.
    widget->setAttribute(Qt::WA_StyledBackground);
    // The style is set before the sheet, so the sheet is applied on top of it.
    widget->setStyle(&m_style);
    widget->setStyleSheet(text);
    widget->resize(100, 100);

    // Over white, so that what the rules leave transparent shows as white.
    QImage image = canvas(100, 100, Qt::white);
    // DrawWindowBackground is left out of the flags, so only what the sheet paints covers the
    // white.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRgb pixel = image.pixel(where);
    // A wider tolerance of 6 allows for gradients and antialiasing at the sampled points.
    QVERIFY2(near(pixel, expected, 6), qPrintable(describe(pixel)));
}

// QTEST_MAIN creates the application these widget tests need.
QTEST_MAIN(TestQOmbrixStyle)
#include "tst_qombrixstyle.moc"
