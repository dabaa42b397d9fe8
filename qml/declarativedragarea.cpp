/*
 * A QML item that turns a left-button press into either a click or a drag. mousePressEvent records
 * the press point, and the first move past the platform's start-drag distance calls startDrag.
 * startDrag builds a QDrag with a new mime-data object made from the item's data and, if a
 * delegate is set, a picture drawn from it. It runs the drag through the process-wide starter or
 * QDrag::exec and then emits drop. Items declared inside the area go through contentData to
 * QQuickItem's own data list, because the area's "data" property names the drag's data.
 */
#include "declarativedragarea.h"

#include "declarativemimedata.h"

#include <QDebug>
#include <QDrag>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTimer>

namespace {

// How long a delegate may take to be drawn before the drag goes without it.
const int DelegatePictureWaitMs = 1000;

// Shared by every drag area in the process; empty until setDragStarter is called.
DeclarativeDragArea::DragStarter& dragStarter()
{
    static DeclarativeDragArea::DragStarter starter;
    return starter;
}

// The item's own default list ("data"), which our "data" property hides.
QQmlListProperty<QObject> itemData(QQuickItem* item)
{
    // Looked up on QQuickItem's own meta-object, so the subclass's "data" property is passed over.
    const QMetaObject& base = QQuickItem::staticMetaObject;
    const QMetaProperty data = base.property(base.indexOfProperty("data"));
    return data.read(item).value<QQmlListProperty<QObject>>();
}

void appendContent(QQmlListProperty<QObject>* list, QObject* object)
{
    // Each list callback fetches the item's list afresh and forwards to it, so contentData always
    // mirrors the real children.
    QQmlListProperty<QObject> data = itemData(static_cast<QQuickItem*>(list->object));
    data.append(&data, object);
}

int countContent(QQmlListProperty<QObject>* list)
{
    QQmlListProperty<QObject> data = itemData(static_cast<QQuickItem*>(list->object));
    return data.count(&data);
}

QObject* contentAt(QQmlListProperty<QObject>* list, int index)
{
    QQmlListProperty<QObject> data = itemData(static_cast<QQuickItem*>(list->object));
    return data.at(&data, index);
}

void clearContent(QQmlListProperty<QObject>* list)
{
    QQmlListProperty<QObject> data = itemData(static_cast<QQuickItem*>(list->object));
    data.clear(&data);
}

} // namespace

DeclarativeDragArea::DeclarativeDragArea(QQuickItem* parent)
    : QQuickItem(parent)
    , m_data(new DeclarativeMimeData)
{
    // Other buttons do not reach the press, move and release handlers.
    setAcceptedMouseButtons(Qt::LeftButton);
}

DeclarativeDragArea::~DeclarativeDragArea() = default;

void DeclarativeDragArea::setDragStarter(DragStarter starter)
{
    // startDrag tests the starter for emptiness, so an empty function brings back QDrag::exec.
    dragStarter() = std::move(starter);
}

void DeclarativeDragArea::setDelegate(QQmlComponent* delegate)
{
    // Each setter emits its signal only when the value actually changes.
    if (m_delegate == delegate)
        return;
    m_delegate = delegate;
    emit delegateChanged();
}

void DeclarativeDragArea::setSource(QQuickItem* source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
}

void DeclarativeDragArea::setDragEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void DeclarativeDragArea::setSupportedActions(Qt::DropActions actions)
{
    if (m_supportedActions == actions)
        return;
    m_supportedActions = actions;
    emit supportedActionsChanged();
}

void DeclarativeDragArea::setDefaultAction(Qt::DropAction action)
{
    if (m_defaultAction == action)
        return;
    m_defaultAction = action;
    emit defaultActionChanged();
}

QQmlListProperty<QObject> DeclarativeDragArea::contentData()
{
    // No data pointer is given: the callbacks reach the item through list->object.
    return QQmlListProperty<QObject>(this, nullptr, appendContent, countContent, contentAt, clearContent);
}

void DeclarativeDragArea::mousePressEvent(QMouseEvent* event)
{
    // Qt's mouse events do not carry where the button went down.
    m_pressScreenPos = event->screenPos();
    // Cleared so that each press can start one new drag.
    m_dragStarted = false;
    event->accept();
}

void DeclarativeDragArea::mouseMoveEvent(QMouseEvent* event)
{
    // A move while disabled, after this press's drag started, or short of the distance is ignored
    // so a parent may take it.
    if (!m_enabled || m_dragStarted || !movedFarEnough(event->screenPos())) {
        event->ignore();
        return;
    }
    m_dragStarted = true;
    // Held while the drag is set up, so that an enclosing list does not
    // take the press for a flick.
    setKeepMouseGrab(true);
    startDrag();
}

void DeclarativeDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    setKeepMouseGrab(false);
    // With a start-drag distance of 10, a release 4 pixels from the press clicks; while disabled,
    // every release clicks.
    const bool dragged = m_enabled && movedFarEnough(event->screenPos());
    m_dragStarted = false;
    if (!dragged)
        emit clicked();
}

bool DeclarativeDragArea::movedFarEnough(const QPointF& screenPos) const
{
    // Straight-line distance in screen coordinates; a distance equal to the threshold counts as
    // far enough.
    return QLineF(m_pressScreenPos, screenPos).length() >= QGuiApplication::styleHints()->startDragDistance();
}

// The picture and the drag each run an event loop, which may delete the
// area (its page replaced) and the drag with it: then nothing more is done.
void DeclarativeDragArea::startDrag()
{
    const QPointer<DeclarativeDragArea> self(this);
    // Guarded because the drag is a child of this area and goes with it.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(new DeclarativeMimeData(m_data.get()));
    if (m_delegate) {
        const QPixmap picture = delegatePicture();
        // Drawing the picture ran an event loop, which may have deleted this area.
        if (!self)
            return;
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(0, 0));
    }
    // The drag takes the pointer from here on.
    setKeepMouseGrab(false);
    // Without giving up the grab, the area would keep receiving the pointer's events.
    ungrabMouse();
    const DragStarter& starter = dragStarter();
    const Qt::DropAction action = starter ? starter(drag, m_supportedActions, m_defaultAction)
                                          : drag->exec(m_supportedActions, m_defaultAction);
    if (!self)
        return;
    // The drag may already have gone with its parent; otherwise it is deleted once control is back
    // in the event loop.
    if (drag)
        drag->deleteLater();
    emit drop(action);
}

QPixmap DeclarativeDragArea::delegatePicture()
{
    // The delegate's creation context is preferred so that its names resolve where it was
    // declared; otherwise the area's own context is used.
    QQmlContext* context = m_delegate->creationContext() ? m_delegate->creationContext() : qmlContext(this);
    QObject* object = m_delegate->create(context);
    // Owning the item means every return below deletes it.
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(object));
    if (!item) {
        qDebug() << "DragArea: the delegate is not an item; the drag goes without a picture"
                 << m_delegate->errorString();
        // The unique_ptr holds null here, so the created non-item object is deleted by hand.
        delete object;
        return QPixmap();
    }
    if (!window()) {
        qDebug() << "DragArea: no window to draw the delegate in";
        return QPixmap();
    }
    if (item->width() <= 0 || item->height() <= 0) {
        qDebug() << "DragArea: the delegate has no size; the drag goes without a picture";
        return QPixmap();
    }
    // Drawn outside the visible part of the window.
    item->setParentItem(window()->contentItem());
    // Placed one pixel past its own size up and to the left: a 40 by 20 item sits at (-41, -21).
    item->setPosition(QPointF(-item->width() - 1, -item->height() - 1));
    const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (!grab)
        return QPixmap();
    // Waits at most DelegatePictureWaitMs: the grab being ready, the area's destruction or the
    // timer ends the loop.
    QEventLoop loop;
    connect(grab.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(DelegatePictureWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The image is copied before the unique_ptr deletes the item.
    return QPixmap::fromImage(grab->image());
}
