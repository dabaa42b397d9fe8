import QtQuick 2.15

// A public profile's head: back button, picture, name and the ways into the
// user's channels and photos.
Rectangle {
    id: profile

    property string username
    property string fullName
    signal back()
    signal showChannels()
    signal showPhotos()

    width: 400
    height: 160
    color: "#fafafa"

    ImageButton {
        x: 10
        y: 10
        source: "backbutton.png"
        onClicked: profile.back()
    }

    Image {
        id: avatar
        x: 50
        y: 20
        width: 100
        height: 100
        source: profile.username.length > 0 ? "avatar:/" + profile.username + "/100" : ""
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 16
        anchors.top: avatar.top
        spacing: 8

        Text {
            text: profile.fullName.length > 0 ? profile.fullName : profile.username
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.bold: true
        }
        ImageButtonWithText {
            source: "stream.png"
            text: qsTr("Public Channels")
            onClicked: profile.showChannels()
        }
        ImageButtonWithText {
            source: "photoalbum.png"
            text: qsTr("Photos")
            onClicked: profile.showPhotos()
        }
    }
}
