/*
 * Runs the pop-up's show cycle. showEvent stops any pending close, makes the window fully
 * transparent and schedules the fade 200 ms later. slotShowAnimation drives opacity from 0 to 1
 * with a time line inside a nested event loop, then arms the single-shot close timer, whose
 * timeout hides the window. The close delay is file-wide, so setCloseDelay changes it for every
 * instance.
 */
#include "notifywindow.h"

#include "commonresources.h"
#include "mainclass.h"
#include "ui_notifywindow.h"

#include <QEventLoop>
#include <QTimeLine>
#include <QTimer>

#include <atomic>

namespace {

// Atomic because the static setter may run on any thread; it is read each time the close timer is
// armed, so a change applies from the next fade's end.
std::atomic<int> g_closeDelayMs{15000};

constexpr int ShowDelayMs = 200;
constexpr int FadeMs = 1000;
constexpr int TextMargin = 12;

} // namespace

NotifyWindow::NotifyWindow(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NotifyWindowClass)
    , closeTimer(new QTimer)
{
    ensureCommonResources();
    ui->setupUi(this);
    // The text keeps clear of the card's rounded edges.
    ui->label_2->setContentsMargins(TextMargin, 0, TextMargin, 0);
    m_mask = QBitmap(QStringLiteral(":/Ombrix/Resources/notifywindowmask.bmp"));
    closeTimer->setSingleShot(true);
    connect(closeTimer, &QTimer::timeout, this, &NotifyWindow::slotCloseWindow);
}

NotifyWindow::~NotifyWindow()
{
    delete closeTimer;
}

void NotifyWindow::setCloseDelay(int ms)
{
    g_closeDelayMs = ms;
}

void NotifyWindow::setText(QString text)
{
    ui->label_2->setText(text);
}

void NotifyWindow::setLabelOpacity(int value)
{
    // Time-line frames 0 to 100 map to opacity 0.0 to 1.0; frame 37 gives 0.37.
    setWindowOpacity(value / 100.0);
}

void NotifyWindow::setLabelOpacity1(int value)
{
    // The reverse mapping: frame 37 gives 0.63.
    setWindowOpacity((100 - value) / 100.0);
}

void NotifyWindow::slotShowAnimation()
{
    if (m_fade) {
        // The loop of the running fade ends when the restarted one does.
        m_fade->stop();
        m_fade->setCurrentTime(0);
        m_fade->start();
        return;
    }
    // Parented to the window, so the time line goes with it if the window is deleted during the
    // loop.
    auto* fade = new QTimeLine(FadeMs, this);
    fade->setEasingCurve(QEasingCurve::OutCurve);
    fade->setFrameRange(0, 100);
    connect(fade, &QTimeLine::frameChanged, this, &NotifyWindow::setLabelOpacity);
    m_fade = fade;

    QEventLoop loop;
    connect(fade, &QTimeLine::finished, &loop, &QEventLoop::quit);
    // The window, and the time line with it, may be deleted while the loop runs.
    connect(fade, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QPointer<NotifyWindow> self(this);
    fade->start();
    loop.exec();
    if (!self)
        return;
    // Deleting it also nulls m_fade, so the next show builds a fresh time line instead of
    // restarting this one.
    delete m_fade.data();
    // A pop-up closed during the fade stays closed: no close timer is armed for it.
    if (isVisible())
        closeTimer->start(g_closeDelayMs);
}

void NotifyWindow::slotCloseWindow()
{
    hide();
}

void NotifyWindow::slotActivateOmbrix()
{
    MainClass::instance()->dispatcher()->showMainWindow();
    hide();
}

void NotifyWindow::on_pushButton_2_clicked()
{
    hide();
}

void NotifyWindow::on_pushButton_clicked()
{
    slotActivateOmbrix();
}

void NotifyWindow::showEvent(QShowEvent* event)
{
    // A close still pending from an earlier cycle would otherwise hide the pop-up in the middle of
    // its new fade.
    closeTimer->stop();
    setWindowOpacity(0);
    QWidget::showEvent(event);
    QTimer::singleShot(ShowDelayMs, this, &NotifyWindow::slotShowAnimation);
}

void NotifyWindow::resizeEvent(QResizeEvent* event)
{
    // Reapplied on each resize; the mask is the one bitmap loaded in the constructor.
    setMask(m_mask);
    QWidget::resizeEvent(event);
}

void NotifyWindow::mouseMoveEvent(QMouseEvent*)
{
}
