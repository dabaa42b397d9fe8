import QtQuick 2.0

// What the test plug-in shows in the info panel beside its page.
Rectangle {
    objectName: "testinfopanel"
    width: 250
    height: 200
    color: "#f4f4f4"

    Text {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 12
        text: "Test plug-in info"
        font.pixelSize: 13
        color: "#404040"
    }
}
