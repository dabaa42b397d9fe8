#include "cnetworkaccessmanager.h"

#include "cnetworkreply.h"
#include "cqmlresourcesprovider.h"
#include "mainclass.h"

CNetworkAccessManager::CNetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
}

QString CNetworkAccessManager::schemeOf(const QString& urlText)
{
    const int colon = urlText.indexOf(QLatin1Char(':'));
    return colon < 0 ? urlText : urlText.left(colon);
}

QNetworkReply* CNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    if (op == GetOperation || op == HeadOperation) {
        MainClass* hub = MainClass::instance();
        if (hub && hub->resourcesProvider()->isKnownScheme(schemeOf(request.url().toString())))
            return new CNetworkReply(request, this);
    }
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
