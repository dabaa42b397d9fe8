/*
 * Routes the QML engine's requests. createRequest gives a GET or HEAD whose scheme the provider
 * knows to a new CNetworkReply, and passes everything else to the base QNetworkAccessManager.
 */
#include "cnetworkaccessmanager.h"

#include "cnetworkreply.h"
#include "cqmlresourcesprovider.h"

CNetworkAccessManager::CNetworkAccessManager(const CQmlResourcesProvider* provider, QObject* parent)
    : QNetworkAccessManager(parent)
    , m_provider(provider)
{
}

QString CNetworkAccessManager::schemeOf(const QString& urlText)
{
    const int colon = urlText.indexOf(QLatin1Char(':'));
    // For example, "avatar:/bob/64" gives "avatar", and "bob" with no colon gives "bob" itself.
    return colon < 0 ? urlText : urlText.left(colon);
}

QNetworkReply* CNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    // The provider is asked about the scheme on every GET or HEAD while it is set; other
    // operations never reach it.
    if ((op == GetOperation || op == HeadOperation) && m_provider
        && m_provider->isKnownScheme(schemeOf(request.url().toString())))
        return new CNetworkReply(request, m_provider, this);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
