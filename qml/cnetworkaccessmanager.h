#ifndef CNETWORKACCESSMANAGER_H
#define CNETWORKACCESSMANAGER_H

#include <QNetworkAccessManager>

// The QML engine's network access: GET and HEAD requests for a scheme the
// hub's resources provider knows are answered in memory by a CNetworkReply;
// everything else goes to Qt's own network access unchanged.
class CNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit CNetworkAccessManager(QObject* parent = nullptr);

    // The text before the first ":" of a URL, the whole text without one.
    static QString schemeOf(const QString& urlText);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

#endif
