#include "qmlmodules.h"

#include "declarativedragarea.h"
#include "declarativedragdropevent.h"
#include "declarativedroparea.h"
#include "declarativemimedata.h"

#include <QtQml>

void registerQmlModules()
{
    const char* dragNDrop = "DragNDrop";
    qmlRegisterType<DeclarativeDropArea>(dragNDrop, 1, 0, "DropArea");
    qmlRegisterType<DeclarativeDragArea>(dragNDrop, 1, 0, "DragArea");
    qmlRegisterUncreatableType<DeclarativeMimeData>(dragNDrop, 1, 0, "MimeData",
                                                    QStringLiteral("MimeData cannot be created from QML."));
    qmlRegisterUncreatableType<DeclarativeDragDropEvent>(
        dragNDrop, 1, 0, "DragDropEvent", QStringLiteral("DragDropEvent cannot be created from QML."));
}
