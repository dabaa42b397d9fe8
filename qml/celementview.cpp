/*
 * Builds an element's view from a resource page in the element's own QML context and keeps the
 * element's implicit size equal to the view's natural size as that changes.
 */
#include "celementview.h"

#include "commonresources.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

QQuickItem* attachElementView(QQuickItem* element, const QString& file, const QVariantMap& properties)
{
    QQmlEngine* engine = qmlEngine(element);
    if (!engine)
        return nullptr;
    ensureCommonResources();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/CQmlElements/") + file));
    // beginCreate leaves the object incomplete, so the properties and both parents below are in
    // place before completeCreate finishes it.
    QObject* object = component.beginCreate(qmlContext(element));
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        qWarning() << "CQmlElements: no view" << file << component.errorString();
        delete object;
        return nullptr;
    }
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        view->setProperty(it.key().toUtf8().constData(), it.value());
    // The QObject parent makes the element delete the view with itself; the item parent makes the
    // view draw inside the element.
    view->setParent(element);
    view->setParentItem(element);
    component.completeCreate();

    const auto followSize = [element, view] {
        element->setImplicitWidth(view->implicitWidth());
        element->setImplicitHeight(view->implicitHeight());
    };
    QObject::connect(view, &QQuickItem::implicitWidthChanged, element, followSize);
    QObject::connect(view, &QQuickItem::implicitHeightChanged, element, followSize);
    followSize();
    return view;
}
