import QtQuick 2.15

// A grid of photo previews; its owner fills the model with "source" entries.
GridView {
    id: photos

    width: 400
    height: 300
    cellWidth: 100
    cellHeight: 100
    clip: true
    model: ListModel {}

    delegate: Rectangle {
        width: 92
        height: 92
        color: "#eeeeee"
        border.color: "#d0d0d0"
        Image {
            anchors.fill: parent
            anchors.margins: 4
            fillMode: Image.PreserveAspectFit
            source: model.source
        }
    }
}
