import QtQuick 2.0

// The test plug-in's page about one contact.
Rectangle {
    objectName: "testuserqmlpage"
    width: 300
    height: 200
    color: "#f8f0e8"

    Text {
        anchors.centerIn: parent
        text: "Test plug-in contact page"
        font.pixelSize: 16
        color: "#7a5020"
    }
}
