import QtQuick 2.0

// The test plug-in's main-pane page.
Rectangle {
    objectName: "testqmlpage"
    width: 300
    height: 200
    color: "#e8f0f8"

    Text {
        anchors.centerIn: parent
        text: "Test plug-in page"
        font.pixelSize: 16
        color: "#20507a"
    }
}
