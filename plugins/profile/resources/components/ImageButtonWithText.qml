import QtQuick 2.15

// A flat button with a picture and a label beside it.
Rectangle {
    id: button

    property url source
    property alias text: label.text
    property alias textColor: label.color
    signal clicked()

    width: content.width + 16
    height: Math.max(26, content.height + 8)
    radius: 4
    color: mouse.pressed ? "#c9dcf5" : (mouse.containsMouse ? "#e1ecfa" : "#f4f4f4")
    border.color: mouse.containsMouse ? "#3a7bd5" : "#c4c4c4"
    opacity: enabled ? 1.0 : 0.5

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6

        Image {
            id: picture
            anchors.verticalCenter: parent.verticalCenter
            source: button.source
            sourceSize.height: 16
            visible: button.source.toString().length > 0
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 12
            color: "#202020"
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
