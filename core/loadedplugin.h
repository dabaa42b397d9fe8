#ifndef LOADEDPLUGIN_H
#define LOADEDPLUGIN_H

#include <QImage>
#include <QMetaType>
#include <QString>

class QObject;

// One plug-in as loaded at start-up. The object belongs to its library, which
// stays loaded until exit; callers cast it to IVPlugin* before each use.
struct LoadedPlugin
{
    QString name;
    QString path;
    QObject* object = nullptr;
    QImage icon;
};

Q_DECLARE_METATYPE(LoadedPlugin)

#endif
