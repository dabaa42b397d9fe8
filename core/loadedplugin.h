#ifndef LOADEDPLUGIN_H
#define LOADEDPLUGIN_H

#include <QImage>
#include <QMetaType>
#include <QString>

class QObject;

// Where a plug-in is in its life. Found: a file in the plug-ins folder, not
// loaded yet. Loaded: its library is loaded, it implements the plug-in
// interface and has the host. Refused: it did not load, for the reason kept
// beside it. Initialised: told of a login. Stopped: told of the log-out; the
// next login initialises it again.
enum class PluginState { Found, Loaded, Refused, Initialised, Stopped };

// One plug-in the manager found or was given. The object belongs to its
// library, which stays loaded until exit; callers cast it to IVPlugin*
// before each use. Refused plug-ins have no object and no name, only the
// file and the reason.
struct LoadedPlugin
{
    QString name;
    QString path;
    QObject* object = nullptr;
    QImage icon;
    PluginState state = PluginState::Found;
    QString refusal;

    // Loaded, initialised or stopped: an object that takes calls.
    bool isUsable() const
    {
        return state == PluginState::Loaded || state == PluginState::Initialised || state == PluginState::Stopped;
    }
};

Q_DECLARE_METATYPE(LoadedPlugin)

#endif
