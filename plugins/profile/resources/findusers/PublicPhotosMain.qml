import QtQuick 2.15

// The own photo album with a button to add pictures.
Rectangle {
    id: page

    signal addPhoto()

    width: 420
    height: 400
    color: "#f7f7f7"

    ImageButtonWithText {
        id: addButton
        x: 14
        y: 10
        source: "addfile.png"
        text: qsTr("Add Photo")
        onClicked: page.addPhoto()
    }

    PublicPhotos {
        anchors.top: addButton.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
