/*
 * Answers the foreign interface's only call with a fixed name.
 */
#include "foreignplugin.h"

QString ForeignPlugin::foreignName()
{
    return QStringLiteral("foreign");
}
