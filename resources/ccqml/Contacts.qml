import QtQuick 2.15
// After QtQuick, so that its DropArea does not hide ours.
import DragNDrop 1.0
import "PluginObjects.js" as PluginObjects
import "Status.js" as Status

// The contact list with its search field. Each row can be dragged onto
// other pages, carrying the contact's user name.
Item {
    id: contacts

    function openContact(user) {
        var streams = PluginObjects.streams()
        if (streams === null)
            return
        streams.createChatWithUser(user)
        PluginObjects.openUser(user)
    }

    Image {
        id: headerPicture
        x: 10
        y: 10
        width: 36
        height: 26
        source: "contacts.png"
        smooth: true
    }

    Text {
        anchors { left: headerPicture.right; leftMargin: 8; verticalCenter: headerPicture.verticalCenter }
        text: qsTr("Contacts")
        font.pixelSize: 18
        color: "#2f3840"
    }

    SearchText {
        id: search
        objectName: "contactSearch"
        anchors { top: headerPicture.bottom; topMargin: 8; left: parent.left; leftMargin: 10
                  right: parent.right; rightMargin: 10 }
        onTextChanged: contactsModel.filterUsers(getText())
    }

    ListView {
        id: list
        objectName: "contactList"
        anchors { top: search.bottom; topMargin: 8; bottom: parent.bottom; left: parent.left
                  right: scrollBar.left }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: contactsModel
        delegate: contactRow
    }

    ScrollBar {
        id: scrollBar
        anchors { top: list.top; bottom: list.bottom; right: parent.right; rightMargin: 2 }
        target: list
    }

    Component {
        id: contactRow

        DragArea {
            id: row
            objectName: "contactRow"

            readonly property string user: username === undefined ? "" : username
            readonly property bool hovered: rowMouse.containsMouse || deleteButton.btnContainsMouse
            readonly property bool hasActivity: activity !== undefined && activity !== ""
            readonly property int upload: uploadprogress === undefined ? 0 : uploadprogress
            readonly property int download: downloadprogress === undefined ? 0 : downloadprogress

            width: ListView.view.width
            height: 40
            supportedActions: Qt.CopyAction
            defaultAction: Qt.CopyAction
            data.text: user

            onClicked: contacts.openContact(user)

            GlossyGradient {
                anchors { fill: parent; leftMargin: 2; rightMargin: 2; topMargin: 1; bottomMargin: 1 }
                radius: 4
                border.color: "#b8c0c8"
                opacity: row.hovered ? 0.9 : (row.hasActivity ? 1 : 0)
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 400 } }
            }

            // Hover only: presses go on to the drag area.
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }

            Image {
                objectName: "avatar"
                x: 10
                y: 2
                width: 31
                height: 31
                source: row.user ? "avatar:/" + row.user + "/31/s" : ""
                cache: false
                smooth: true
            }

            Text {
                objectName: "fullName"
                x: 50
                y: 2
                width: pictures.x - x - 4
                text: fullName === undefined ? "" : fullName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                font.bold: true
                color: "#2f3840"
            }

            Image {
                objectName: "status"
                x: 50
                y: 15
                width: 16
                height: 16
                source: "useronline.png"
                smooth: true
                opacity: Status.opacity(userStatus)
                Behavior on opacity { NumberAnimation { duration: 400 } }
            }

            Row {
                id: pictures
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                spacing: 2

                Image {
                    objectName: "progress"
                    visible: source != ""
                    width: 16
                    height: 16
                    // Nothing to show while nothing moves: the indicator is transparent then.
                    source: row.upload > 0 || row.download > 0
                            ? "progressindicator:/" + row.upload + "/" + row.download : ""
                    smooth: false
                }

                Image {
                    objectName: "activity"
                    visible: source != ""
                    width: 16
                    height: 16
                    source: row.hasActivity ? activity : ""
                    smooth: true
                }
            }

            ImageButton {
                id: deleteButton
                objectName: "deleteButton"
                anchors { top: parent.top; topMargin: 3; right: parent.right; rightMargin: 3 }
                width: 15
                height: 15
                imageUrl: "delete.png"
                opacity: row.hovered ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 400 } }
                onButtonClicked: usersOperations.deleteUser(row.user)
            }
        }
    }
}
