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

    // Replaces the page. The previous page leaves the view at once and is
    // deleted once control is back in the event loop, as the call may come
    // from one of its own handlers. A page asked for while one is being made
    // (from its Component.onCompleted) follows once the making has returned;
    // the last one asked for wins. A page that fails to load leaves the view
    // empty.
    void loadSource(const QUrl& url);

    // The root object of the page loaded last, or null.
    QObject* pageRootObject() const { return m_rootObject; }

private:
    void publishExtensions();
    void replacePage(const QUrl& url);
    void retirePage();

    CViewEnvironment m_environment;
    QQmlComponent* m_component = nullptr;
    QPointer<QObject> m_rootObject;
    // Pages and components that left the view and wait for their deletion;
    // deleted with the view at the latest, while its engine still exists.
    QList<QPointer<QObject>> m_retired;
    bool m_extensionsPublished = false;
    bool m_creating = false;
    bool m_sourcePending = false;
    QUrl m_pendingSource;
};

#endif
