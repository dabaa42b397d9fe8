import QtQuick 2.15

// The "Followers" page: who follows the user, filtered as typed, with a
// button per follower to remove them.
Rectangle {
    id: page

    width: 640
    height: 480
    color: "#f7f7f7"

    // The list is the logged-in user's followers as they are now.
    Component.onCompleted: friendsModel.load(usersOperations.getUsername())

    Text {
        id: header
        x: 20
        y: 16
        text: qsTr("My Followers")
        font.pixelSize: 20
        font.bold: true
        color: "#202020"
    }

    SearchText {
        id: filter
        objectName: "filter"
        anchors.left: header.left
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.top: header.bottom
        anchors.topMargin: 10
        height: 30
        hint: qsTr("Filter followers")
        onTextChanged: friendsModel.filterResults(text)
    }

    Rectangle {
        id: separator
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: filter.bottom
        anchors.topMargin: 14
        height: 1
        color: "#dcdcdc"
    }

    ListView {
        id: followers
        objectName: "followers"
        anchors.left: parent.left
        anchors.right: scrollBar.left
        anchors.top: separator.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: friendsModel

        delegate: Rectangle {
            id: row
            objectName: "follower_" + model.username
            width: ListView.view.width
            height: 52
            color: rowMouse.containsMouse ? "#e8f0fb" : (index % 2 ? "#f2f2f2" : "#fafafa")

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true

                Image {
                    id: avatar
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    source: "avatar:/" + model.username + "/40/s"
                }

                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: removeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        text: model.username
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.bold: true
                        color: "#202020"
                    }
                    Text {
                        text: qsTr("Follows you since %1").arg(Qt.formatDate(model.addDate, Qt.DefaultLocaleShortDate))
                        font.pixelSize: 11
                        color: "#6b6b6b"
                        visible: !isNaN(model.addDate)
                    }
                }

                ImageButtonWithText {
                    id: removeButton
                    objectName: "removeFollower"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Remove User from Followers")
                    opacity: rowMouse.containsMouse ? 1.0 : 0.0
                    visible: opacity > 0
                    onClicked: usersOperations.removeUserFromFollowers(model.username)

                    Behavior on opacity { NumberAnimation { duration: 200 } }
                }
            }
        }
    }

    ScrollBar {
        id: scrollBar
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.top: followers.top
        anchors.bottom: followers.bottom
        flickable: followers
    }

    Text {
        anchors.centerIn: followers
        text: qsTr("Nobody follows you yet.")
        font.pixelSize: 12
        color: "#8a8a8a"
        visible: followers.count === 0
    }
}
