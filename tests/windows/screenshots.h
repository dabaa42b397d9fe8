#ifndef SCREENSHOTS_H
#define SCREENSHOTS_H

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

// When DOVRECAN_TEST_SCREENSHOTS names a folder, saves what the screen shows
// of a window there as name.png, so a run under Xvfb can be looked at.
inline void saveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("DOVRECAN_TEST_SCREENSHOTS");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    // Let the display catch up with what the window last painted.
    QTest::qWait(300);
    const QRect frame = window->frameGeometry();
    window->screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

#endif
