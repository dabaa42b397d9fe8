#ifndef DECLARATIVEDRAGDROPEVENT_H
#define DECLARATIVEDRAGDROPEVENT_H

#include "declarativemimedata.h"

#include <QObject>

class QDropEvent;

// One drag event as a drop area's handlers see it. It lives on the stack for
// the length of the signal that carries it; the position is in the area's
// coordinates. A leave event carries no position, buttons or data.
class DeclarativeDragDropEvent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x)
    Q_PROPERTY(int y READ y)
    Q_PROPERTY(int buttons READ buttons)
    Q_PROPERTY(int modifiers READ modifiers)
    Q_PROPERTY(DeclarativeMimeData* data READ data)
    Q_PROPERTY(Qt::DropActions possibleActions READ possibleActions)
    Q_PROPERTY(Qt::DropAction proposedAction READ proposedAction)

public:
    // Enter, move and drop events; null for a leave.
    explicit DeclarativeDragDropEvent(QDropEvent* event);

    int x() const { return m_x; }
    int y() const { return m_y; }
    int buttons() const { return static_cast<int>(m_buttons); }
    int modifiers() const { return static_cast<int>(m_modifiers); }
    DeclarativeMimeData* data() { return &m_data; }
    Qt::DropActions possibleActions() const;
    Qt::DropAction proposedAction() const;

public slots:
    // Takes the event with this action; that is what the dragging side gets.
    void accept(int action);

private:
    QDropEvent* m_event;
    int m_x = 0;
    int m_y = 0;
    Qt::MouseButtons m_buttons;
    Qt::KeyboardModifiers m_modifiers;
    DeclarativeMimeData m_data;
};

#endif
