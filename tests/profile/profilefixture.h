#ifndef PROFILEFIXTURE_H
#define PROFILEFIXTURE_H

#include "clientpagesupport.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "profilehost.h"
#include "standincontrol.h"
#include "vpluginmanager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

// What the tests of the plug-in's pages share: the stand-in's users who
// follow "me", and the warnings the pages printed.
namespace ProfileFixture {

// A stand-in user with a vCard, following "me" since 4 March 2012.
inline QJsonObject follower(const QString& name, const QString& fullName, const QString& city,
                            const QString& country)
{
    QJsonObject entry = StandinProcess::user(name, QStringLiteral("secret"));
    entry.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), fullName},
                                                      {QStringLiteral("city"), city},
                                                      {QStringLiteral("country"), country}});
    entry.insert(QStringLiteral("follows"),
                 QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("me")},
                                        {QStringLiteral("date"), QStringLiteral("2012-03-04T05:06:07Z")}}});
    return entry;
}

// Starts the stand-in with "me" (password "secret") and three followers of
// me with vCards: Abel, abby and crab; this process's client side talks to it.
inline bool startWithFollowers(StandinProcess& standin, QString* error)
{
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{StandinProcess::user(QStringLiteral("me"), QStringLiteral("secret")),
                    follower(QStringLiteral("Abel"), QStringLiteral("Abel Smith"), QStringLiteral("Paris"), "FR"),
                    follower(QStringLiteral("abby"), QStringLiteral("Abby Jones"), QStringLiteral("Oslo"), "NO"),
                    follower(QStringLiteral("crab"), QStringLiteral("Crab Cake"), QStringLiteral("Lyon"), "FR")}}};
    if (!standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, error))
        return false;
    standin.pointClientAt();
    return true;
}

// The plug-in installed and loaded by the hub's plug-in manager, with the
// hub as its host; null when it did not load.
inline IVPlugin* loadIntoHub()
{
    if (!ProfilePlugin::install())
        return nullptr;
    VPluginManager* manager = MainClass::instance()->pluginManager();
    manager->loadPlugins();
    const QList<QObject*> objects = manager->pluginObjects();
    return objects.size() == 1 ? qobject_cast<IVPlugin*>(objects.first()) : nullptr;
}

// The warnings since the last call, but for the line the offscreen platform
// prints for every window it shows.
inline QStringList pageWarnings(ClientPages::WarningCatcher& catcher)
{
    return catcher.take().filter(QRegularExpression(QStringLiteral("^(?!.*propagateSizeHints)")));
}

} // namespace ProfileFixture

#endif
