import QtQuick 2.15

// A red box with the number of unsaved documents; hidden while there are none.
Rectangle {
    id: badge

    property int documentscount: 0

    visible: documentscount > 0
    width: Math.max(12, countText.paintedWidth + 6)
    height: 12
    radius: 2
    color: "#d0312d"

    Text {
        id: countText
        anchors.centerIn: parent
        text: badge.documentscount
        color: "white"
        font.bold: true
        font.pointSize: 5
    }
}
