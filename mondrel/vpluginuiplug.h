#ifndef VPLUGINUIPLUG_H
#define VPLUGINUIPLUG_H

#include "mondrel_global.h"

#include <QImage>
#include <QMetaType>
#include <QString>

class QWidget;
class IVPlugin;

// How a plug-in describes one page of its interface. The field order is
// shared with the plug-ins and must not change.
class MONDREL_EXPORT VPluginUIPlug
{
public:
    VPluginUIPlug();

    QWidget* pageWidget;
    QString name;
    QString title;
    QString description;
    QImage icon;
    QImage childIcon;
    QString childTitle;
    QString frameTitle;
    bool isDefault;
    bool isQml;
    QString qmlSource;
    QString group;
    int positionOnInterface;
    IVPlugin* plugin;
    QString infoPanelQmlSource;
    QString leftPaneQmlSource;
    bool showInPluginsList;
    bool showInMainPane;
};

Q_DECLARE_METATYPE(VPluginUIPlug)

#endif
