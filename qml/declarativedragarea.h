#ifndef DECLARATIVEDRAGAREA_H
#define DECLARATIVEDRAGAREA_H

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QQuickItem>

#include <functional>
#include <memory>

class DeclarativeMimeData;
class QDrag;

// An item that starts a drag with the data QML gives it once the left button
// has moved the start-drag distance, and reports a shorter press and release
// as clicked(). Disabled, it only clicks. One drag per press.
//
// Its "data" property is the drag's data, so the items declared inside it go
// to "contentData", which behaves as an item's usual default property.
class DeclarativeDragArea : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged RESET resetDelegate)
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged RESET resetSource)
    Q_PROPERTY(QQuickItem* target READ source NOTIFY targetChanged)
    Q_PROPERTY(DeclarativeMimeData* data READ data NOTIFY dataChanged)
    Q_PROPERTY(bool enabled READ dragEnabled WRITE setDragEnabled NOTIFY enabledChanged)
    Q_PROPERTY(Qt::DropActions supportedActions READ supportedActions WRITE setSupportedActions
                   NOTIFY supportedActionsChanged)
    Q_PROPERTY(Qt::DropAction defaultAction READ defaultAction WRITE setDefaultAction NOTIFY defaultActionChanged)
    Q_PROPERTY(QQmlListProperty<QObject> contentData READ contentData DESIGNABLE false)
    Q_CLASSINFO("DefaultProperty", "contentData")

public:
    // Runs a prepared drag and returns the action the drop took
    // (Qt::IgnoreAction when nothing took it).
    using DragStarter = std::function<Qt::DropAction(QDrag* drag, Qt::DropActions supported,
                                                     Qt::DropAction defaultAction)>;

    explicit DeclarativeDragArea(QQuickItem* parent = nullptr);
    ~DeclarativeDragArea() override;

    // QDrag::exec unless set; an empty starter restores it.
    static void setDragStarter(DragStarter starter);

    QQmlComponent* delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent* delegate);
    void resetDelegate() { setDelegate(nullptr); }
    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* source);
    void resetSource() { setSource(nullptr); }
    DeclarativeMimeData* data() const { return m_data.get(); }
    bool dragEnabled() const { return m_enabled; }
    void setDragEnabled(bool enabled);
    Qt::DropActions supportedActions() const { return m_supportedActions; }
    void setSupportedActions(Qt::DropActions actions);
    Qt::DropAction defaultAction() const { return m_defaultAction; }
    void setDefaultAction(Qt::DropAction action);
    QQmlListProperty<QObject> contentData();

signals:
    void delegateChanged();
    void sourceChanged();
    void targetChanged();
    void dataChanged();
    void enabledChanged();
    void drop(int action);
    void supportedActionsChanged();
    void defaultActionChanged();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool movedFarEnough(const QPointF& screenPos) const;
    void startDrag();
    // The delegate drawn into a picture; empty when it cannot be drawn.
    QPixmap delegatePicture();

    QPointer<QQmlComponent> m_delegate;
    QPointer<QQuickItem> m_source;
    std::unique_ptr<DeclarativeMimeData> m_data;
    bool m_enabled = true;
    Qt::DropActions m_supportedActions = Qt::MoveAction;
    Qt::DropAction m_defaultAction = Qt::MoveAction;
    QPointF m_pressScreenPos;
    bool m_dragStarted = false;
};

#endif
