import QtQuick 2.15
import "PluginObjects.js" as PluginObjects

// The followers of the user being viewed.
Item {
    id: friends

    property bool owner: true

    Text {
        id: title
        x: 8
        y: 4
        text: qsTr("FOLLOWERS")
        font.bold: true
        font.pixelSize: 11
        color: "#2f3840"
    }

    ListView {
        id: list
        objectName: "followerList"
        anchors { top: title.bottom; topMargin: 4; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: friendsModel

        delegate: Item {
            id: row
            objectName: "followerRow"

            readonly property string user: username === undefined ? "" : username

            width: ListView.view.width
            height: 35

            Rectangle {
                anchors.fill: parent
                color: "#e3edf8"
                opacity: rowMouse.containsMouse ? 0.7 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }

            Image {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 31
                height: 31
                source: row.user ? "avatar:/" + row.user + "/31/s" : ""
                cache: false
                smooth: true
            }

            Text {
                objectName: "followerName"
                anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 46
                          right: parent.right; rightMargin: 6 }
                text: row.user
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "#2f3840"
            }

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: PluginObjects.openUser(row.user)
            }
        }
    }
}
