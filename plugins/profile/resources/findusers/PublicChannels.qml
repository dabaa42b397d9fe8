import QtQuick 2.15

// A list of a user's public channels; its owner fills the model.
Rectangle {
    id: channels

    property alias model: list.model

    width: 400
    height: 300
    color: "#ffffff"

    Text {
        id: title
        x: 14
        y: 10
        text: qsTr("Public Channels")
        font.pixelSize: 16
        font.bold: true
    }

    ListView {
        id: list
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: ListModel {}
        delegate: Row {
            x: 14
            height: 30
            spacing: 8
            Image { anchors.verticalCenter: parent.verticalCenter; source: "stream.png"; sourceSize.height: 16 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: model.name
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
        }
    }

    Text {
        anchors.centerIn: list
        text: qsTr("No public channels.")
        color: "#8a8a8a"
        font.pixelSize: 12
        visible: list.count === 0
    }
}
