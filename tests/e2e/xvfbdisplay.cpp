/*
 * Runs a private Xvfb server as a child process and works with it in two ways: an Xlib connection
 * reads window trees, properties, geometry and pixels and sends close requests, while each pointer
 * or keyboard action runs a separate xdotool process aimed at the server by DISPLAY. start must
 * succeed first, since most other members dereference the connection it opens. Windows are plain X
 * ids held as unsigned long, found among the root window's direct children by the _NET_WM_PID they
 * carry. The destructor closes the connection before stopping the server.
 */
#include "xvfbdisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Owns the Xlib display pointer so that resetting m_x closes it; the header names this type but
// needs no Xlib types of its own.
struct XvfbDisplay::Connection
{
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
};

namespace {

const int StartTimeoutMs = 10000;

// Reads one 32-bit CARDINAL property, giving 0 when the atom was never interned (True means it is
// not created here), the read fails, or the value is not exactly one 32-bit item. Xlib hands
// format-32 items back as longs, hence the unsigned long read.
unsigned long cardinal(Display* display, Window window, const char* name)
{
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    // The buffer Xlib returned is freed whatever the checks above found.
    if (data)
        XFree(data);
    return value;
}

} // namespace

XvfbDisplay::XvfbDisplay() = default;

XvfbDisplay::~XvfbDisplay()
{
    // The X connection is closed while the server still runs; then SIGTERM, five seconds' grace,
    // and a kill if it has not ended.
    m_x.reset();
    if (m_server && m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000)) {
            m_server->kill();
            m_server->waitForFinished();
        }
    }
}

bool XvfbDisplay::start(const QSize& size, QString* error)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // Both tools are checked before anything starts, so a missing xdotool fails here and not at
    // the first click.
    if (server.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        *error = QStringLiteral("Xvfb and xdotool are needed (scripts/install-deps.sh installs them)");
        return false;
    }
    m_server.reset(new QProcess);
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    // The server picks a free display and writes its number to standard output.
    m_server->start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    const QDeadlineTimer deadline(StartTimeoutMs);
    QByteArray number;
    // Reads until a newline, since the number may arrive in pieces: chunks "1" and "7\n" give
    // "17\n", trimmed to the name ":17".
    while (!number.endsWith('\n')) {
        // Each wait gets only what is left of the one shared deadline, so repeated partial reads
        // cannot stretch it past StartTimeoutMs.
        if (deadline.hasExpired() || !m_server->waitForReadyRead(int(deadline.remainingTime()))) {
            *error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server->readAllStandardError());
            return false;
        }
        number += m_server->readAllStandardOutput();
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_x.reset(new Connection);
    m_x->display = XOpenDisplay(m_name.toLocal8Bit().constData());
    if (!m_x->display) {
        *error = QStringLiteral("cannot open display ") + m_name;
        return false;
    }
    return true;
}

QSize XvfbDisplay::size() const
{
    Display* display = m_x->display;
    return QSize(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
}

// XSync first so the tree reflects every request already sent. With no window manager the root's
// children are the programs' own top-level windows, which XQueryTree lists bottom to top. Windows
// that are not viewable drop out, and a window with no _NET_WM_PID reads as 0.
QList<unsigned long> XvfbDisplay::windows(qint64 pid) const
{
    Display* display = m_x->display;
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QList<unsigned long> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && cardinal(display, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid))
            found.append(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// Coordinates are relative to the parent, which for a root child with no window-manager frame are
// screen coordinates; a failed query gives an empty QRect.
QRect XvfbDisplay::geometry(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_x->display, window, &attributes))
        return QRect();
    return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
}

// WM_NAME's bytes are decoded as UTF-8 with their stated length; a missing property gives an empty
// title.
QString XvfbDisplay::title(unsigned long window) const
{
    XTextProperty text;
    QString title;
    if (XGetWMName(m_x->display, window, &text) && text.value) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(text.value), int(text.nitems));
        XFree(text.value);
    }
    return title;
}

// Only 32-bit-per-pixel images are converted; any other layout gives a null QImage. copy()
// detaches the pixels before XDestroyImage frees the XImage's data.
QImage XvfbDisplay::screenshot() const
{
    Display* display = m_x->display;
    XSync(display, False);
    const QSize whole = size();
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(whole.width()),
                              unsigned(whole.height()), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage shot;
    // A 24-bit screen is read as 32-bit pixels, blue first: Qt's RGB32.
    if (image->bits_per_pixel == 32) {
        shot = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                      QImage::Format_RGB32)
                   .copy();
    }
    XDestroyImage(image);
    return shot;
}

// DISPLAY is overridden and the rest of the environment kept; true only for a normal exit with
// code 0 within ten seconds.
bool XvfbDisplay::xdotool(const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool XvfbDisplay::click(unsigned long window, const QPoint& at)
{
    // The point is taken relative to the window's top-left corner; button 1 is then clicked there.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool XvfbDisplay::keys(const QStringList& names)
{
    // The keys are pressed in order, 50 ms apart.
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + names);
}

bool XvfbDisplay::type(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool XvfbDisplay::close(unsigned long window)
{
    Display* display = m_x->display;
    // Zeroed first so every unused field is empty. The message is the
    // WM_PROTOCOLS/WM_DELETE_WINDOW request; sent with an empty event mask, it goes to the
    // window's own client. The result only says the event was queued, not that the window closed.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}
