#ifndef PSETTINGS_H
#define PSETTINGS_H

#include "mondrel_global.h"

#include <QString>
#include <QVariant>

// The application's settings store and per-user folders. The settings file
// lives in the user's config location and the data folder in the user's data
// location (XDG_CONFIG_HOME and XDG_DATA_HOME), so a test or a second client
// gets its own by setting those variables. Both folders, every folder made
// below them and the settings file are private to their owner (0700, 0600).
// Safe to use from any thread.
class MONDREL_EXPORT PSettings
{
public:
    static QVariant GetValue(const QString& key);
    static void SetValue(const QString& key, const QVariant& value);

    // Data folder + sub; the folder is created, since callers write into it
    // unchecked. Components "." and ".." are neutralised so a name taken from
    // outside cannot lead out of the data folder.
    static QString GetStoragePath(const QString& sub = QString());
    // Absolute path of the user's SQLite file (the folder exists).
    static QString GetDatabaseName(const QString& user);

    static QString dataFolder();
    static QString settingsFileName();
    // Folder for crash dumps, beside the settings file.
    static QString dumpsFolder();
};

#endif
