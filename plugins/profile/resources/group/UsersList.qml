import QtQuick 2.15

// The members of the selected group, each with a cross that removes the
// member after asking.
Item {
    id: list

    property string group

    width: 400
    height: 300

    ListView {
        id: view
        objectName: "memberList"
        anchors.fill: parent
        anchors.rightMargin: scrollBar.width + 2
        clip: true
        model: groupUsersModel

        delegate: MouseArea {
            id: row
            objectName: "member_" + model.username
            width: ListView.view.width
            height: 55
            hoverEnabled: true

            Rectangle {
                anchors.fill: parent
                color: row.containsMouse ? "#e8f0fb" : (index % 2 ? "#f2f2f2" : "transparent")
            }

            Image {
                id: avatar
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 45
                height: 45
                source: "avatar:/" + model.username + "/45"
            }

            Text {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: deleteButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: model.username
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#202020"
                elide: Text.ElideRight
            }

            ImageButtonWithTip {
                id: deleteButton
                objectName: "deleteMember"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                source: "delete.png"
                tip: qsTr("Delete user from group")
                opacity: row.containsMouse ? 1.0 : 0.0
                visible: opacity > 0
                onClicked: groupOperations.deleteUserFromGroup(model.username, list.group)
            }
        }
    }

    ScrollBar {
        id: scrollBar
        anchors.right: parent.right
        anchors.top: view.top
        anchors.bottom: view.bottom
        flickable: view
    }

    Text {
        anchors.centerIn: parent
        text: qsTr("No members yet.")
        font.pixelSize: 12
        color: "#8a8a8a"
        visible: view.count === 0
    }
}
