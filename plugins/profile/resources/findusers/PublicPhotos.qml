import QtQuick 2.15

// A user's public photo album.
Rectangle {
    id: album

    property alias model: photoList.model

    width: 400
    height: 340
    color: "#ffffff"

    Row {
        id: title
        x: 14
        y: 10
        spacing: 8
        Image { source: "photoalbum.png" }
        Text { text: qsTr("Photos"); font.pixelSize: 16; font.bold: true }
    }

    PhotoList {
        id: photoList
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Text {
        anchors.centerIn: photoList
        text: qsTr("No photos.")
        color: "#8a8a8a"
        font.pixelSize: 12
        visible: photoList.count === 0
    }
}
