import QtQuick 2.15

// The "Find Users" page: a search field over the users the main server found,
// each with buttons to add the user as a contact or to show the profile.
Rectangle {
    id: page

    width: 640
    height: 480
    color: "#f7f7f7"

    function search() {
        findUsersModel.findContacts(searchInput.text);
        searchInput.text = "";
    }

    Text {
        id: header
        x: 20
        y: 16
        text: qsTr("Search for Users")
        font.pixelSize: 20
        font.bold: true
        color: "#202020"
    }

    Text {
        id: hint
        anchors.left: header.left
        anchors.top: header.bottom
        anchors.topMargin: 4
        text: qsTr("Enter Name, Username or E-mail")
        font.pixelSize: 12
        color: "#6b6b6b"
    }

    TextInputWithFrame {
        id: searchInput
        objectName: "searchInput"
        anchors.left: header.left
        anchors.top: hint.bottom
        anchors.topMargin: 8
        anchors.right: findButton.left
        anchors.rightMargin: 8
        height: 30
        focus: true
        onReturnPressed: page.search()
    }

    ImageButtonWithTip {
        id: findButton
        objectName: "findButton"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: searchInput.verticalCenter
        width: 30
        height: 30
        source: "find.png"
        tip: qsTr("Search")
        onClicked: page.search()
    }

    Rectangle {
        id: separator
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: searchInput.bottom
        anchors.topMargin: 14
        height: 1
        color: "#dcdcdc"
    }

    ListView {
        id: results
        objectName: "results"
        anchors.left: parent.left
        anchors.right: scrollBar.left
        anchors.top: separator.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: findUsersModel
        delegate: resultRow
    }

    ScrollBar {
        id: scrollBar
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.top: results.top
        anchors.bottom: results.bottom
        flickable: results
    }

    Component {
        id: resultRow

        Rectangle {
            id: row
            objectName: "result_" + model.username
            width: ListView.view.width
            height: 60
            color: rowMouse.containsMouse ? "#e8f0fb" : (index % 2 ? "#f2f2f2" : "#fafafa")

            // The buttons live inside the row's mouse area, so pointing at
            // them keeps the row hovered.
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
                    anchors.right: buttons.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        width: parent.width
                        text: model.username
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.bold: true
                        color: "#202020"
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: model.fullName
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#404040"
                        elide: Text.ElideRight
                        visible: text.length > 0
                    }
                    Row {
                        spacing: 6
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            source: model.country.length > 0 ? "res:/Flags/Resources/" + model.country + ".png" : ""
                            visible: model.country.length > 0
                        }
                        Text {
                            text: model.city
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: "#6b6b6b"
                        }
                    }
                }

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    opacity: rowMouse.containsMouse ? 1.0 : 0.0
                    visible: opacity > 0

                    Behavior on opacity { NumberAnimation { duration: 200 } }

                    ImageButtonWithText {
                        objectName: "addUser"
                        source: "adduser.png"
                        text: qsTr("Add User")
                        onClicked: usersOperations.addUserToContacts(model.username, model.fullName, model.city)
                    }
                    ImageButtonWithText {
                        objectName: "viewProfile"
                        source: "profile.png"
                        text: qsTr("View Profile")
                        onClicked: usersOperations.setUser(model.username)
                    }
                }
            }
        }
    }

    Text {
        anchors.centerIn: results
        text: qsTr("Nobody found yet: search for a name above.")
        font.pixelSize: 12
        color: "#8a8a8a"
        visible: results.count === 0
    }

    // The public profile slides in from the right; it waits off-screen.
    PublicClubs {
        id: publicProfile
        objectName: "publicProfile"
        x: page.width
        y: 0
        width: 300
        height: page.height
    }
}
