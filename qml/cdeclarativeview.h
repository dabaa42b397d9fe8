#ifndef CDECLARATIVEVIEW_H
#define CDECLARATIVEVIEW_H

#include "cviewenvironment.h"

#include <QPointer>
#include <QQuickWidget>
#include <QUrl>

class QQmlComponent;

// The widget every QML page of the program runs in. Its engine answers the
// program's URL schemes from its environment's provider; its owner publishes
// the environment's context properties once, and every page it loads also
// sees the plug-ins' QML objects, published at the first load.
class CDeclarativeView : public QQuickWidget
{
    Q_OBJECT

public:
    explicit CDeclarativeView(const CViewEnvironment& environment, QWidget* parent = nullptr);
    ~CDeclarativeView() override;

    // The environment's context properties; once, before the first load.
    void setContextProperties();

    // Replaces the page: the previous root object goes before the new one is
    // made. A page that fails to load leaves the view empty.
    void loadSource(const QUrl& url);

    // The root object of the page loaded last, or null.
    QObject* pageRootObject() const { return m_rootObject; }

private:
    void publishExtensions();

    CViewEnvironment m_environment;
    QQmlComponent* m_component = nullptr;
    QPointer<QObject> m_rootObject;
    bool m_extensionsPublished = false;
};

#endif
