import QtQuick 2.15

// A labelled switch: a box that shows checkImage when on.
Item {
    id: box

    property bool checked: false
    property alias text: label.text
    property url checkImage

    width: 24 + label.implicitWidth
    height: Math.max(20, label.implicitHeight)

    Rectangle {
        id: frame
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        radius: 3
        color: "white"
        border.width: 1
        border.color: mouse.containsMouse ? "#3a7bd5" : "#9a9a9a"

        Image {
            anchors.centerIn: parent
            source: box.checkImage
            visible: box.checked
        }
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 1
            color: "#3a7bd5"
            visible: box.checked && box.checkImage.toString().length === 0
        }
    }

    Text {
        id: label
        anchors.left: frame.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 12
        color: "#202020"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: box.checked = !box.checked
    }
}
