import QtQuick 2.15

// A channel invitation's details below the request list. The picture comes
// from the channel plug-in and is asked for only while the panel is shown.
Item {
    id: snapshot

    property bool shown: false

    signal shrinked()

    height: 160

    BackgroundLight {
        anchors.fill: parent
        border.color: "#b8c0c8"
    }

    ImageButtonWithTip {
        id: back
        objectName: "backButton"
        x: 8
        y: 8
        imageUrl: "backbutton.png"
        onButtonClicked: snapshot.shrinked()
    }

    Image {
        id: picture
        anchors { left: back.right; leftMargin: 12; top: parent.top; topMargin: 10 }
        width: 140
        height: 140
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: snapshot.shown ? "qrc:/fxplugin/images/template_image.png" : ""
    }

    Column {
        anchors { left: picture.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 10

        GlossyButtonBig {
            buttonimage: "adduser.png"
            buttontext: "Join channel"
        }

        GlossyButtonBig {
            buttonimage: "delete.png"
            buttontext: "Decline channel"
        }
    }
}
