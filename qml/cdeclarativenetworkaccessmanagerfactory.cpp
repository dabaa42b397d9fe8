/*
 * Each create call makes a new manager that shares one resource provider and is owned by the
 * parent the engine passes.
 */
#include "cdeclarativenetworkaccessmanagerfactory.h"

#include "cnetworkaccessmanager.h"

CDeclarativeNetworkAccessManagerFactory::CDeclarativeNetworkAccessManagerFactory(const CQmlResourcesProvider* provider)
    : m_provider(provider)
{
}

QNetworkAccessManager* CDeclarativeNetworkAccessManagerFactory::create(QObject* parent)
{
    return new CNetworkAccessManager(m_provider, parent);
}
