import QtQuick 2.15

// A picture that acts as a button: brighter under the pointer, pressed a
// little when held.
Item {
    id: button

    property url source
    property bool hovered: mouse.containsMouse
    signal clicked()

    width: picture.implicitWidth
    height: picture.implicitHeight
    opacity: enabled ? (mouse.containsMouse ? 1.0 : 0.8) : 0.4

    Image {
        id: picture
        anchors.centerIn: parent
        source: button.source
        scale: mouse.pressed ? 0.92 : 1.0
        smooth: true
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    Behavior on opacity { NumberAnimation { duration: 150 } }
}
