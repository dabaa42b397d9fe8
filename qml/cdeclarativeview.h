#ifndef CDECLARATIVEVIEW_H
#define CDECLARATIVEVIEW_H

#include <QPointer>
#include <QQuickWidget>
#include <QUrl>

class QQmlComponent;

// The widget every QML page of the program runs in. Its engine answers the
// program's URL schemes; its owner publishes the models and
// "usersOperations" once, and every page it loads also sees the plug-ins'
// QML objects, published at the first load.
class CDeclarativeView : public QQuickWidget
{
    Q_OBJECT

public:
    explicit CDeclarativeView(QWidget* parent = nullptr);
    ~CDeclarativeView() override;

    // The hub's models and "usersOperations"; once, before the first load.
    void setContextProperties();

    // Replaces the page: the previous root object goes before the new one is
    // made. A page that fails to load leaves the view empty.
    void loadSource(const QUrl& url);

    // The root object of the page loaded last, or null.
    QObject* pageRootObject() const { return m_rootObject; }

private:
    void publishExtensions();

    QQmlComponent* m_component = nullptr;
    QPointer<QObject> m_rootObject;
    bool m_extensionsPublished = false;
};

#endif
