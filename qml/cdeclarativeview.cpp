#include "cdeclarativeview.h"

#include "cdeclarativenetworkaccessmanagerfactory.h"
#include "ivplugin.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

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
    delete m_rootObject.data();
    delete m_component;
}

void CDeclarativeView::setContextProperties()
{
    if (!m_environment.contextProperties)
        return;
    QQmlContext* context = rootContext();
    for (const auto& property : m_environment.contextProperties())
        context->setContextProperty(property.first, property.second);
}

void CDeclarativeView::loadSource(const QUrl& url)
{
    delete m_rootObject.data();
    delete m_component;
    m_component = nullptr;
    if (!m_extensionsPublished)
        publishExtensions();
    m_component = new QQmlComponent(engine(), url);
    m_rootObject = m_component->create(rootContext());
    setContent(url, m_component, m_rootObject);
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
    m_extensionsPublished = true;
}
