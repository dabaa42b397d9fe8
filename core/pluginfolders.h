#ifndef PLUGINFOLDERS_H
#define PLUGINFOLDERS_H

#include <QString>

// The file work done at start-up before plug-ins load: waiting downloads are
// installed, plug-ins marked for removal deleted, the download folder emptied.
// Every failure is silent: the next start tries again.
class PluginFolders
{
public:
    // The file a plug-in of that name lives in.
    static QString pluginFileName(const QString& name);

    // Moves every file waiting in updateFolder, except the program's own
    // installer, into pluginsFolder; a waiting file replaces an installed one
    // of the same name, which stays untouched when the copy fails.
    static void installWaiting(const QString& updateFolder, const QString& pluginsFolder);

    // The absolute path of the plug-in file of exactly that plug-in name
    // (letter case ignored, as names come from the server's list); empty if
    // there is none. Never a file of another plug-in whose name merely
    // contains this one.
    static QString findPluginFile(const QString& pluginsFolder, const QString& name);

    // Deletes the plug-ins named in "pluginstoremove" and clears the setting.
    static void removeMarked(const QString& pluginsFolder);

    // Deletes every file left in the download folder, the installer included.
    static void cleanUpdateFolder(const QString& updateFolder);
};

#endif
