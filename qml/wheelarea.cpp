/*
 * Reports wheel turns over the item as one signal per axis, and accepts the event only when some
 * axis moved.
 */
#include "wheelarea.h"

#include <QWheelEvent>

WheelArea::WheelArea(QQuickItem* parent)
    : QQuickItem(parent)
{
}

void WheelArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.isNull()) {
        event->ignore();
        return;
    }
    if (delta.x() != 0)
        emit horizontalWheel(delta.x());
    if (delta.y() != 0)
        emit verticalWheel(delta.y());
    event->accept();
}
