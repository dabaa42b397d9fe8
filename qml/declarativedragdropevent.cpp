/*
 * Copies a drop event's position, buttons, modifiers and data when built, and forwards action
 * queries and accept() to the live event; for a leave the event is null and these give empty
 * answers.
 */
#include "declarativedragdropevent.h"

#include <QDropEvent>

DeclarativeDragDropEvent::DeclarativeDragDropEvent(QDropEvent* event)
    : m_event(event)
    , m_data(event ? event->mimeData() : nullptr)
{
    if (!event)
        return;
    // Truncated toward zero: a position of 10.7 gives 10.
    m_x = static_cast<int>(event->posF().x());
    m_y = static_cast<int>(event->posF().y());
    m_buttons = event->mouseButtons();
    m_modifiers = event->keyboardModifiers();
}

Qt::DropActions DeclarativeDragDropEvent::possibleActions() const
{
    return m_event ? m_event->possibleActions() : Qt::DropActions();
}

Qt::DropAction DeclarativeDragDropEvent::proposedAction() const
{
    return m_event ? m_event->proposedAction() : Qt::IgnoreAction;
}

void DeclarativeDragDropEvent::accept(int action)
{
    if (!m_event)
        return;
    m_event->setDropAction(static_cast<Qt::DropAction>(action));
    m_event->accept();
}
