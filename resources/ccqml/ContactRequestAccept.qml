import QtQuick 2.15
import "PluginObjects.js" as PluginObjects

// Contact requests and invitations, each with an accept and a deny button.
// Type 0 is a contact request, 1 a club invitation, any other a document-bin
// invitation.
Item {
    id: page

    function accept(user, type) {
        if (type === 0) {
            usersOperations.addContact(user)
        } else if (type === 1) {
            var streams = PluginObjects.streams()
            if (streams === null)
                return
            streams.acceptClubInvitation(user)
        } else {
            var lookup = PluginObjects.lookup()
            if (lookup === null)
                return
            lookup.acceptNewDocumentBin(user)
        }
        contactReqestsModel.removeUser(user)
    }

    function deny(user) {
        contactReqestsModel.removeUser(user)
    }

    state: "normal"

    BackgroundLight {
        anchors.fill: parent
    }

    Item {
        id: listPane
        width: page.width
        height: page.height

        Text {
            id: title
            x: 14
            y: 10
            text: qsTr("Contact Requests and Invitations")
            font.pointSize: 12
            font.bold: true
            color: "#2f3840"
        }

        Text {
            id: hint
            anchors { left: title.left; top: title.bottom; topMargin: 2 }
            text: qsTr("Click on the request to see details.")
            font.pointSize: 9
            color: "#6b7680"
        }

        ListView {
            id: requestList
            objectName: "requestList"
            anchors { top: hint.bottom; topMargin: 10; left: parent.left; right: parent.right
                      bottom: parent.bottom; leftMargin: 8; rightMargin: 8 }
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: contactReqestsDetailsModel
            delegate: requestEntry
        }
    }

    UserSnapshot {
        id: userDetails
        objectName: "userDetails"
        height: page.height
        x: page.width
        onShrinked: page.state = "normal"
    }

    ChannelSnapshot {
        id: channelDetails
        objectName: "channelDetails"
        width: page.width
        y: page.height
        shown: page.state === "channeldetails"
        onShrinked: page.state = "normal"
    }

    Component {
        id: requestEntry

        Item {
            id: entry
            objectName: "requestEntry"

            readonly property string user: username === undefined ? "" : username
            readonly property int type: requestType === undefined ? -1 : requestType
            readonly property bool hovered: entryMouse.containsMouse || acceptButton.btnContainsMouse
                                            || denyButton.btnContainsMouse

            // Over the entries below, which its tool tips reach.
            z: hovered ? 2 : 1
            width: ListView.view.width
            height: Math.max(44, messageText.y + messageText.height + 6)

            Rectangle {
                anchors.fill: parent
                radius: 4
                color: "#e3edf8"
                opacity: entry.hovered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }

            MouseArea {
                id: entryMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    if (entry.type === 0)
                        usersOperations.setUser(entry.user)
                }
            }

            Image {
                id: avatar
                x: 6
                y: 7
                width: 30
                height: 30
                source: entry.user ? "avatar:/" + entry.user + "/30/s" : ""
                cache: false
                smooth: true
            }

            Text {
                id: entryTitle
                objectName: "requestTitle"
                anchors { left: avatar.right; leftMargin: 8; right: acceptButton.left; rightMargin: 6 }
                y: 6
                text: entry.type === 0 ? entry.user : qsTr("Invitation")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                font.bold: true
                color: "#2f3840"
            }

            Text {
                id: messageText
                anchors { left: entryTitle.left; right: entryTitle.right; top: entryTitle.bottom; topMargin: 2 }
                text: message === undefined ? "" : message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: 11
                color: "#4a545e"
            }

            ImageButtonWithTip {
                id: acceptButton
                objectName: "acceptButton"
                anchors { right: denyButton.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                imageUrl: "adduser.png"
                tooltipText: entry.type === 0 ? qsTr("Add user") : qsTr("Accept Invitation")
                bottoTooltip: true
                leftToolTip: true
                onButtonClicked: page.accept(entry.user, entry.type)
            }

            ImageButtonWithTip {
                id: denyButton
                objectName: "denyButton"
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 22
                height: 22
                imageUrl: "delete.png"
                tooltipText: entry.type === 0 ? qsTr("Deny user") : qsTr("Decline Invitation")
                bottoTooltip: true
                leftToolTip: true
                onButtonClicked: page.deny(entry.user)
            }
        }
    }

    states: [
        State { name: "normal" },
        State {
            name: "userdetails"
            PropertyChanges { target: listPane; x: -userDetails.width }
            PropertyChanges { target: userDetails; x: page.width - userDetails.width }
        },
        State {
            name: "channeldetails"
            PropertyChanges { target: listPane; y: -channelDetails.height }
            PropertyChanges { target: channelDetails; y: page.height - channelDetails.height }
        }
    ]

    transitions: Transition {
        NumberAnimation { properties: "x,y"; duration: 400; easing.type: Easing.OutQuad }
    }
}
