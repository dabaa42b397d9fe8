#ifndef PLUGINFOLDERS_H
#define PLUGINFOLDERS_H

#include <QMap>
#include <QString>

// The file work done at start-up before plug-ins load: waiting downloads are
// installed, plug-ins marked for removal deleted, the download folder emptied.
// A failed copy is silent: the next start tries again.
class PluginFolders
{
public:
    // The file a plug-in of that name lives in.
    static QString pluginFileName(const QString& name);

    // Whether a plug-in name from outside can name a file of the plug-in or
    // update folder: not empty, no path, nothing the file system reads
    // otherwise.
    static bool isUsableName(const QString& name);

    // Empty when file is a plug-in of this program (its loader's metadata
    // names our interface, and its object implements it) whose plug-in name
    // is name; otherwise why not. Only a file whose metadata names our
    // interface, and no other plug-in name, is loaded to ask its name, and
    // unloaded again.
    static QString checkPlugin(const QString& file, const QString& name);

    // Moves each plug-in waiting in updateFolder under its plug-in's file
    // name (pluginFileName) into pluginsFolder, replacing the installed file
    // of that plug-in, which stays untouched when the copy fails. A waiting
    // file that is not a plug-in of this program under the name it waits for
    // is deleted and left out; the result maps each such file's plug-in name
    // (its file name when it names none) to why. The program's own installer
    // is left alone.
    static QMap<QString, QString> installWaiting(const QString& updateFolder, const QString& pluginsFolder);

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
