import QtQuick 2.15

// A one-line strip of the users who asked to become contacts; a click opens
// the request page.
Item {
    id: strip

    height: 20
    clip: true

    Rectangle {
        anchors.fill: parent
        color: "#2d7dd2"
        opacity: stripMouse.containsMouse ? 0.25 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Text {
        id: title
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        text: qsTr("REQUESTS")
        font.bold: true
        font.pixelSize: 11
        color: "#2f3840"
    }

    ListView {
        id: avatars
        objectName: "requestAvatars"
        anchors { left: title.right; leftMargin: 8; right: parent.right; top: parent.top; bottom: parent.bottom }
        orientation: ListView.Horizontal
        spacing: 2
        interactive: false
        model: contactReqestsModel
        delegate: Image {
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: 16
            height: 16
            source: username ? "avatar:/" + username + "/16/s" : ""
            cache: false
            smooth: true
        }
    }

    MouseArea {
        id: stripMouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: usersOperations.showWidget("acceptuser")
    }
}
