#ifndef MAINSERVERCOMMANDS_H
#define MAINSERVERCOMMANDS_H

#include "mondrel_global.h"
#include "mtkconfig.h"
#include "vdatastructure.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Read-only requests to the main server; each opens what it needs and is bounded in time.
class MONDREL_EXPORT MainServerCommands
{
public:
    // "alice,bob," or "alice"; answer keys "user::" + each name as sent.
    static MtkConfig getUserStatus(const QString& users);
    static VDataStructurePtr getUserVCard(const QString& user);
    static QByteArray getUserAvatar(const QString& user);
    static QList<MtkConfig> findUser(const QString& text);
    static QMap<QString, VDataStructurePtr> getPrivacySettings(const QStringList& users);
    static bool updatePrivacySettings(const QString& own, const QByteArray& settings);
    static VDataStructurePtr getOmbrixPlugins(const QString& platform);
    static QString checkOmbrixUpdate(const QString& platform, int version);
    static QString checkPluginUpdate(const QString& name, const QString& platform, int version);
    static QMap<QString, QString> getAds();
};

#endif
