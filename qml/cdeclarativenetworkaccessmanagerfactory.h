#ifndef CDECLARATIVENETWORKACCESSMANAGERFACTORY_H
#define CDECLARATIVENETWORKACCESSMANAGERFACTORY_H

#include <QQmlNetworkAccessManagerFactory>

class CQmlResourcesProvider;

// Gives a QML engine managers that answer the program's URL schemes from the
// provider. The engine calls create on whichever thread needs a manager (the
// image reader's among them).
class CDeclarativeNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit CDeclarativeNetworkAccessManagerFactory(const CQmlResourcesProvider* provider);

    QNetworkAccessManager* create(QObject* parent) override;

private:
    const CQmlResourcesProvider* m_provider;
};

#endif
