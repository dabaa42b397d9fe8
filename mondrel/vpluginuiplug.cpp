/*
 * Registers the type and its list with Qt's meta-type system when the library loads, and starts
 * every pointer, flag and position at null, false or zero.
 */
#include "vpluginuiplug.h"

#include <QList>

static void registerVPluginUIPlug()
{
    qRegisterMetaType<VPluginUIPlug>("VPluginUIPlug");
    qRegisterMetaType<QList<VPluginUIPlug>>("QList<VPluginUIPlug>");
}
Q_CONSTRUCTOR_FUNCTION(registerVPluginUIPlug)

VPluginUIPlug::VPluginUIPlug()
    : pageWidget(nullptr)
    , isDefault(false)
    , isQml(false)
    , positionOnInterface(0)
    , plugin(nullptr)
    , showInPluginsList(false)
    , showInMainPane(false)
{
}
