import QtQuick 2.0

// The test plug-in's page for the left pane.
Rectangle {
    objectName: "testleftpane"
    width: 150
    height: 200
    color: "#eef6ee"

    Text {
        anchors.centerIn: parent
        text: "Test left pane"
        font.pixelSize: 12
        color: "#2a602a"
    }
}
