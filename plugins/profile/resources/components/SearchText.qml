import QtQuick 2.15

// A filter field: what is typed is told at every change, and a small cross
// empties it again.
TextInputWithFrame {
    id: search

    hint: qsTr("Filter")

    Text {
        id: clearMark
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "\u00d7"
        font.pixelSize: 16
        color: clearMouse.containsMouse ? "#202020" : "#8a8a8a"
        visible: search.text.length > 0

        MouseArea {
            id: clearMouse
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            onClicked: search.text = ""
        }
    }
}
