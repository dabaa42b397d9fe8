#ifndef CDECLARATIVENETWORKACCESSMANAGERFACTORY_H
#define CDECLARATIVENETWORKACCESSMANAGERFACTORY_H

#include <QQmlNetworkAccessManagerFactory>

// Gives a QML engine managers that answer the program's URL schemes. The
// engine calls create on whichever thread needs a manager (the image
// reader's among them).
class CDeclarativeNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override;
};

#endif
