/*
 * Shows one QML page at a time. loadSource builds each page from a fresh component in the root
 * context and retires the previous page to deferred deletion. The plug-ins' QML extensions are
 * published into the root context before the first page is built. A load requested while a page is
 * still being created waits until that creation ends, and the latest request wins.
 */
#include "cdeclarativeview.h"

#include "cdeclarativenetworkaccessmanagerfactory.h"
#include "ivplugin.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

CDeclarativeView::CDeclarativeView(const CViewEnvironment& environment, QWidget* parent)
    : QQuickWidget(parent)
    , m_environment(environment)
{
    auto* factory = new CDeclarativeNetworkAccessManagerFactory(m_environment.resources);
    engine()->setNetworkAccessManagerFactory(factory);
    // The engine's reader threads may ask the factory until the engine is
    // gone, which is after this view's own members.
    connect(engine(), &QObject::destroyed, [factory] { delete factory; });
}

CDeclarativeView::~CDeclarativeView()
{
    // Deletes the current page and anything retired but not yet deleted; QPointer skips objects
    // the event loop already removed.
    delete m_rootObject.data();
    delete m_component;
    for (const QPointer<QObject>& retired : qAsConst(m_retired))
        delete retired.data();
}

void CDeclarativeView::setContextProperties()
{
    // Does nothing without a provider; a name given twice keeps the later object.
    if (!m_environment.contextProperties)
        return;
    QQmlContext* context = rootContext();
    for (const auto& property : m_environment.contextProperties())
        context->setContextProperty(property.first, property.second);
}

void CDeclarativeView::loadSource(const QUrl& url)
{
    // The page being created asked for another page: only the latest request is kept, and it is
    // loaded once creation returns.
    if (m_creating) {
        m_pendingSource = url;
        m_sourcePending = true;
        return;
    }
    replacePage(url);
    // This loops because a queued page may itself ask for another page while it is being created.
    while (m_sourcePending) {
        m_sourcePending = false;
        replacePage(m_pendingSource);
    }
}

void CDeclarativeView::replacePage(const QUrl& url)
{
    retirePage();
    // Published before the first component is made, so that page already sees the plug-ins' names.
    if (!m_extensionsPublished)
        publishExtensions();
    m_component = new QQmlComponent(engine(), url);
    // The flag covers create, during which the page's own code may call loadSource.
    m_creating = true;
    m_rootObject = m_component->create(rootContext());
    m_creating = false;
    setContent(url, m_component, m_rootObject);
}

// The page leaves the view now; deleting it waits for the event loop, so a
// handler of the page that asked for the change returns into a live object.
void CDeclarativeView::retirePage()
{
    // Hidden and unparented at once, so the old page is neither drawn nor given input before it is
    // deleted.
    if (auto* item = qobject_cast<QQuickItem*>(m_rootObject.data())) {
        item->setVisible(false);
        item->setParentItem(nullptr);
    }
    QList<QPointer<QObject>> retiring;
    // Only retired objects that are still alive are carried over, so the list does not grow across
    // loads.
    for (const QPointer<QObject>& retired : qAsConst(m_retired)) {
        if (retired)
            retiring.append(retired);
    }
    for (QObject* leaving : {static_cast<QObject*>(m_rootObject.data()), static_cast<QObject*>(m_component)}) {
        if (!leaving)
            continue;
        leaving->deleteLater();
        // Also kept in the list, so the destructor can delete the object if the event loop never
        // gets to it.
        retiring.append(leaving);
    }
    m_retired = retiring;
    m_rootObject = nullptr;
    m_component = nullptr;
}

void CDeclarativeView::publishExtensions()
{
    const QList<QObject*> objects = m_environment.plugins ? m_environment.plugins() : QList<QObject*>();
    for (QObject* object : objects) {
        IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
        if (!plugin)
            continue;
        const QMap<QString, QObject*> extensions = plugin->getQmlExtensions();
        for (auto it = extensions.cbegin(); it != extensions.cend(); ++it)
            rootContext()->setContextProperty(it.key(), it.value());
    }
    // Once set, replacePage does not publish extensions again for this view.
    m_extensionsPublished = true;
}
