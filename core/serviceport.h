#ifndef SERVICEPORT_H
#define SERVICEPORT_H

#include "serverlink.h"

#include <QString>

// The port every server of the service listens on, in the text form that
// connectToHost and SendServerCommand take.
inline const QString ServicePort = QLatin1String(ServerLink::DirectoryPort);

#endif
