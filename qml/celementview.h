#ifndef CELEMENTVIEW_H
#define CELEMENTVIEW_H

#include <QString>
#include <QVariantMap>

class QQuickItem;

// Draws an element of "CQmlElements": creates its view (a page of Qt's own
// controls under ":/CQmlElements/", named by file) as a child filling the
// element, gives it the properties it binds to, and lets its natural size be
// the element's implicit size. The element keeps the rules; the view only
// shows them and hands the user's changes back.
//
// Called when the element is complete. An element built outside a QML
// engine has no view: its rules still hold, nothing is drawn.
QQuickItem* attachElementView(QQuickItem* element, const QString& file, const QVariantMap& properties);

#endif
