#ifndef CNETWORKACCESSMANAGER_H
#define CNETWORKACCESSMANAGER_H

#include <QNetworkAccessManager>

class CQmlResourcesProvider;

// The QML engine's network access: GET and HEAD requests for a scheme the
// resources provider knows are answered in memory by a CNetworkReply;
// everything else goes to Qt's own network access unchanged. Without a
// provider every request goes to Qt's.
class CNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit CNetworkAccessManager(const CQmlResourcesProvider* provider, QObject* parent = nullptr);

    // The text before the first ":" of a URL, the whole text without one.
    static QString schemeOf(const QString& urlText);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    const CQmlResourcesProvider* m_provider;
};

#endif
