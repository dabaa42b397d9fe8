#ifndef QMLMODULES_H
#define QMLMODULES_H

// Registers the QML modules "DragNDrop" 1.0 and "CQmlElements" 1.0 with their
// element types. Once per process, before the first page that imports them.
//
// Qt Quick has a DropArea of its own: of two imports that name it, the later
// wins, so pages import DragNDrop after QtQuick (or with a qualifier).
void registerQmlModules();

#endif
