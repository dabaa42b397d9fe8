#ifndef WHEELAREA_H
#define WHEELAREA_H

#include <QQuickItem>

// Turns the mouse wheel over it into signals, one per axis that turned
// (multiples of 120 per notch on common mice; touchpads turn both). A wheel
// event that turns neither goes on to the items below.
class WheelArea : public QQuickItem
{
    Q_OBJECT

public:
    explicit WheelArea(QQuickItem* parent = nullptr);

signals:
    void verticalWheel(int delta);
    void horizontalWheel(int delta);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

#endif
