import QtQuick 2.15

// A slim vertical scroll bar for a list or flickable; shown only when there
// is more to see than fits, and its handle can be dragged.
Item {
    id: bar

    property Flickable flickable

    width: 8
    visible: flickable !== null && flickable.visibleArea.heightRatio < 1.0

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#e6e6e6"
    }

    Rectangle {
        id: handle
        x: 1
        width: parent.width - 2
        radius: width / 2
        color: handleMouse.pressed ? "#6f6f6f" : "#a4a4a4"
        height: bar.flickable ? Math.max(20, bar.flickable.visibleArea.heightRatio * bar.height) : 0
        y: bar.flickable ? Math.min(bar.height - height,
                                    bar.flickable.visibleArea.yPosition * bar.height) : 0

        MouseArea {
            id: handleMouse
            anchors.fill: parent
            property real startY
            property real startContentY
            onPressed: {
                startY = mouse.y + handle.y;
                startContentY = bar.flickable.contentY;
            }
            onPositionChanged: {
                var f = bar.flickable;
                var movable = f.contentHeight - f.height;
                var track = bar.height - handle.height;
                if (movable <= 0 || track <= 0)
                    return;
                var moved = (mouse.y + handle.y - startY) / track * movable;
                f.contentY = Math.max(0, Math.min(movable, startContentY + moved));
            }
        }
    }
}
