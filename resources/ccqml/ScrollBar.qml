import QtQuick 2.15

// A scroll bar for a list: the arrows and the track scroll in steps every
// 20 ms while held, the handle follows the pointer. Hidden while the whole
// list fits.
Item {
    id: bar

    property Flickable target

    readonly property real contentRange: target ? Math.max(0, target.contentHeight - target.height) : 0
    readonly property real trackLength: track.height - handle.height

    function scrollBy(step) {
        if (!target || contentRange <= 0)
            return
        var top = target.originY
        target.contentY = Math.max(top, Math.min(top + contentRange, target.contentY + step))
    }

    width: 12
    visible: contentRange > 0

    ImageButton {
        id: up
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter }
        width: 10
        height: 8
        imageUrl: "triangle.png"
    }

    ImageButton {
        id: down
        anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: 10
        height: 8
        imageUrl: "triangle.png"
        imageRotation: 180
    }

    Rectangle {
        id: track
        anchors { top: up.bottom; bottom: down.top; topMargin: 2; bottomMargin: 2
                  horizontalCenter: parent.horizontalCenter }
        width: 6
        radius: 3
        color: "#20000000"

        MouseArea {
            id: trackMouse
            anchors.fill: parent
        }

        Image {
            id: handle
            width: 8
            anchors.horizontalCenter: parent.horizontalCenter
            height: bar.target ? Math.max(20, Math.min(track.height, track.height * bar.target.visibleArea.heightRatio))
                               : track.height
            y: bar.contentRange > 0 ? (bar.target.contentY - bar.target.originY) / bar.contentRange * bar.trackLength : 0
            source: "slider.png"
            fillMode: Image.Stretch
            smooth: true

            MouseArea {
                id: handleMouse
                anchors.fill: parent
                property real pressY: 0
                property real pressContentY: 0
                onPressed: {
                    pressY = mapToItem(track, mouse.x, mouse.y).y
                    pressContentY = bar.target.contentY
                }
                onPositionChanged: {
                    var moved = mapToItem(track, mouse.x, mouse.y).y - pressY
                    if (bar.trackLength > 0)
                        bar.scrollBy(pressContentY + moved / bar.trackLength * bar.contentRange - bar.target.contentY)
                }
            }
        }
    }

    Timer {
        id: stepper
        interval: 20
        repeat: true
        running: up.pressed || down.pressed || trackMouse.pressed
        triggeredOnStart: true
        onTriggered: {
            if (up.pressed)
                bar.scrollBy(-10)
            else if (down.pressed)
                bar.scrollBy(10)
            else if (trackMouse.mouseY < handle.y)
                bar.scrollBy(-Math.min(40, bar.target.height))
            else if (trackMouse.mouseY > handle.y + handle.height)
                bar.scrollBy(Math.min(40, bar.target.height))
        }
    }
}
