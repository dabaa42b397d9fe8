#include "cdeclarativeview.h"

#include "cdeclarativenetworkaccessmanagerfactory.h"
#include "ivplugin.h"
#include "mainclass.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

CDeclarativeView::CDeclarativeView(QWidget* parent)
    : QQuickWidget(parent)
{
    auto* factory = new CDeclarativeNetworkAccessManagerFactory;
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
    MainClass* hub = MainClass::instance();
    if (!hub)
        return;
    QQmlContext* context = rootContext();
    for (const auto& property : hub->dataModels()->contextProperties())
        context->setContextProperty(property.first, property.second);
    context->setContextProperty(QStringLiteral("usersOperations"), hub->qmlObjects()->usersOperations());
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
    if (MainClass* hub = MainClass::instance()) {
        for (QObject* object : hub->pluginManager()->pluginObjects()) {
            IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
            if (!plugin)
                continue;
            const QMap<QString, QObject*> extensions = plugin->getQmlExtensions();
            for (auto it = extensions.cbegin(); it != extensions.cend(); ++it)
                rootContext()->setContextProperty(it.key(), it.value());
        }
    }
    m_extensionsPublished = true;
}
