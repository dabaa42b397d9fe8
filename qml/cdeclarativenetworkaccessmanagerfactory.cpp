#include "cdeclarativenetworkaccessmanagerfactory.h"

#include "cnetworkaccessmanager.h"

QNetworkAccessManager* CDeclarativeNetworkAccessManagerFactory::create(QObject* parent)
{
    return new CNetworkAccessManager(parent);
}
