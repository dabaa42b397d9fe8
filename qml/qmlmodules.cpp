/*
 * Registers the drag and drop types and the custom elements under two QML module names, each at
 * version 1.0.
 */
#include "qmlmodules.h"

#include "ccalendar.h"
#include "cdropdownlist.h"
#include "cdroplist.h"
#include "ctextitem.h"
#include "declarativedragarea.h"
#include "declarativedragdropevent.h"
#include "declarativedroparea.h"
#include "declarativemimedata.h"
#include "wheelarea.h"

#include <QtQml>

void registerQmlModules()
{
    const char* dragNDrop = "DragNDrop";
    qmlRegisterType<DeclarativeDropArea>(dragNDrop, 1, 0, "DropArea");
    qmlRegisterType<DeclarativeDragArea>(dragNDrop, 1, 0, "DragArea");
    // QML can use these two types when signals and properties hand them over, but creating one in
    // a page fails with the given message.
    qmlRegisterUncreatableType<DeclarativeMimeData>(dragNDrop, 1, 0, "MimeData",
                                                    QStringLiteral("MimeData cannot be created from QML."));
    qmlRegisterUncreatableType<DeclarativeDragDropEvent>(
        dragNDrop, 1, 0, "DragDropEvent", QStringLiteral("DragDropEvent cannot be created from QML."));

    const char* elements = "CQmlElements";
    qmlRegisterType<CDropDownList>(elements, 1, 0, "CDropDownList");
    qmlRegisterType<CCalendar>(elements, 1, 0, "CCalendar");
    qmlRegisterType<CTextItem>(elements, 1, 0, "CText");
    qmlRegisterType<WheelArea>(elements, 1, 0, "WheelArea");
    qmlRegisterType<CDropList>(elements, 1, 0, "CDropList");
}
