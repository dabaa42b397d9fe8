#ifndef CVIEWENVIRONMENT_H
#define CVIEWENVIRONMENT_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class CQmlResourcesProvider;

// What a QML view of the program reaches outside itself: the provider that
// answers the program's URL schemes (it must outlive the view's engine), the
// context properties every page sees, and the loaded plug-ins, whose QML
// objects each view publishes at its first load. An empty source gives none.
struct CViewEnvironment
{
    const CQmlResourcesProvider* resources = nullptr;
    std::function<QList<QPair<QString, QObject*>>()> contextProperties;
    std::function<QList<QObject*>()> plugins;
};

#endif
