#ifndef NOTIFYWINDOW_H
#define NOTIFYWINDOW_H

#include <QBitmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class NotifyWindowClass;
}

class QEventLoop;
class QTimeLine;
class QTimer;

// The activity pop-up: fades in 200 ms after it is shown, over 1000 ms, and
// hides itself 15000 ms after the fade unless clicked first; a click on the
// text brings the main window up. Showing it again while it is up starts the
// cycle again. GUI thread only.
class NotifyWindow : public QWidget
{
    Q_OBJECT

public:
    explicit NotifyWindow(QWidget* parent = nullptr);
    ~NotifyWindow() override;

    void setText(QString text);

    // Test injection point: how long the pop-up stays after its fade
    // (15000 ms unless a test shortens it).
    static void setCloseDelay(int ms);

public slots:
    void setLabelOpacity(int value);
    void setLabelOpacity1(int value);
    // Fades in; returns when the fade has ended. Called while a fade runs,
    // it starts that fade again rather than a second one.
    void slotShowAnimation();
    void slotCloseWindow();
    void slotActivateOmbrix();
    void on_pushButton_2_clicked();
    void on_pushButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Ui::NotifyWindowClass> ui;
    QTimer* closeTimer;
    QPointer<QTimeLine> m_fade;
    QBitmap m_mask;
};

#endif
