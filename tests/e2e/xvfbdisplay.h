#ifndef XVFBDISPLAY_H
#define XVFBDISPLAY_H

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

// An X server of the test's own (Xvfb, no window manager) for programs the
// test starts, with what stands in for a user's eyes and hands: screenshots
// of the whole screen, the pointer and keyboard through xdotool, and the
// close request a window manager's close button sends.
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // False, with the reason, when Xvfb or xdotool is missing or the server
    // does not come up.
    bool start(const QSize& size, QString* error);
    // ":N", for a client's DISPLAY.
    QString name() const { return m_name; }
    QSize size() const;

    // The shown top-level windows of a process, bottom to top.
    QList<unsigned long> windows(qint64 pid) const;
    QRect geometry(unsigned long window) const;
    QString title(unsigned long window) const;

    QImage screenshot() const;
    // Clicks at a point of the window (pixels from its top-left corner).
    bool click(unsigned long window, const QPoint& at);
    // Key names as xdotool takes them ("Down", "Return", "ctrl+a").
    bool keys(const QStringList& names);
    bool type(const QString& text);
    // Asks the window to close, as a window manager's close button does.
    bool close(unsigned long window);

private:
    bool xdotool(const QStringList& arguments) const;

    struct Connection;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<Connection> m_x;
    QString m_name;
};

#endif
