import QtQuick 2.15
import "Status.js" as Status

// A user's card: the picture and the public data on the front, the picture
// at full size on the back; a click turns it over.
Flipable {
    id: card

    property string username
    property string fullName
    property int userStatus: 1
    property string gender
    property string city
    property string country
    property string birthdate
    property string avatarLink
    property bool owner: true
    property bool addContactButtonVisible: false
    property bool flipped: false

    function setAddContctButtonVisibility(btnvisible) {
        addContactButtonVisible = btnvisible
    }

    height: 170

    transform: Rotation {
        id: rotation
        origin.x: card.width / 2
        origin.y: card.height / 2
        axis { x: 0; y: 1; z: 0 }
        angle: card.flipped ? 180 : 0
        Behavior on angle { NumberAnimation { duration: 400 } }
    }

    front: Item {
        anchors.fill: parent

        BackgroundLight {
            anchors.fill: parent
            border.color: "#b8c0c8"
        }

        MouseArea {
            anchors.fill: parent
            onClicked: card.flipped = !card.flipped
        }

        Image {
            id: avatar
            x: 8
            y: 8
            width: 45
            height: 45
            source: card.avatarLink
            cache: false
            smooth: true
        }

        Text {
            id: name
            anchors { left: avatar.right; leftMargin: 8; right: parent.right; rightMargin: 8 }
            y: 10
            text: card.fullName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.bold: true
            color: "#2f3840"
        }

        Image {
            anchors { left: name.left; top: name.bottom; topMargin: 4 }
            width: 16
            height: 16
            source: "useronline.png"
            smooth: true
            opacity: Status.opacity(card.userStatus)
        }

        Grid {
            id: details
            objectName: "details"
            anchors { left: parent.left; leftMargin: 8; right: parent.right; rightMargin: 8; top: avatar.bottom
                      topMargin: 8 }
            columns: 2
            columnSpacing: 6
            rowSpacing: 2

            // As wide as the longest label, so a translation stays clear of the values.
            readonly property real labelWidth: Math.max(70, usernameLabel.implicitWidth, fullNameLabel.implicitWidth,
                                                        genderLabel.implicitWidth, countryLabel.implicitWidth,
                                                        cityLabel.implicitWidth, ageLabel.implicitWidth)
            readonly property real valueWidth: width - labelWidth - columnSpacing

            Text { id: usernameLabel; width: details.labelWidth; text: qsTr("Username:"); font.pixelSize: 11; font.bold: true; color: "#6b7680" }
            Text {
                width: details.valueWidth
                text: card.username
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
            }
            Text { id: fullNameLabel; width: details.labelWidth; text: qsTr("Full Name:"); font.pixelSize: 11; font.bold: true; color: "#6b7680" }
            Text {
                width: details.valueWidth
                text: card.fullName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
            }
            Text { id: genderLabel; width: details.labelWidth; text: qsTr("Gender:"); font.pixelSize: 11; font.bold: true; color: "#6b7680" }
            Text {
                width: details.valueWidth
                text: card.gender === "0" ? qsTr("Female") : qsTr("Male")
                font.pixelSize: 11
            }
            Text { id: countryLabel; width: details.labelWidth; text: qsTr("Country:"); font.pixelSize: 11; font.bold: true; color: "#6b7680" }
            Item {
                width: details.valueWidth
                height: 13
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 11
                    source: card.country ? "res:/Flags/Resources/" + card.country + ".png" : ""
                    smooth: false
                }
            }
            Text { id: cityLabel; width: details.labelWidth; text: qsTr("City:"); font.pixelSize: 11; font.bold: true; color: "#6b7680" }
            Text {
                width: details.valueWidth
                text: card.city
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
            }
            Text { id: ageLabel; width: details.labelWidth; text: qsTr("Age:"); font.pixelSize: 11; font.bold: true; color: "#6b7680" }
            Text {
                width: details.valueWidth
                text: card.birthdate
                textFormat: Text.PlainText
                font.pixelSize: 11
            }
        }

        ImageButtonWithText {
            objectName: "editButton"
            anchors { right: parent.right; rightMargin: 8; top: name.bottom; topMargin: 2 }
            visible: card.owner
            buttonwidth: 90
            buttonheight: 24
            imageUrl: "edit.png"
            buttonText: qsTr("Edit Data")
            onButtonClicked: usersOperations.editPersonalData()
        }

        ImageButtonWithText {
            objectName: "addContactButton"
            anchors { right: parent.right; rightMargin: 8; top: name.bottom; topMargin: 2 }
            visible: !card.owner && card.addContactButtonVisible
            buttonwidth: 90
            buttonheight: 24
            imageUrl: "adduser.png"
            buttonText: qsTr("Add Contact")
            onButtonClicked: usersOperations.addContact(card.username)
        }
    }

    back: Item {
        anchors.fill: parent

        BackgroundLight {
            anchors.fill: parent
            border.color: "#b8c0c8"
        }

        MouseArea {
            anchors.fill: parent
            onClicked: card.flipped = !card.flipped
        }

        Image {
            anchors { top: parent.top; topMargin: 10; horizontalCenter: parent.horizontalCenter }
            width: 120
            height: 120
            source: card.avatarLink
            cache: false
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        Text {
            anchors { bottom: parent.bottom; bottomMargin: 10; horizontalCenter: parent.horizontalCenter }
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            text: card.username
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.bold: true
            color: "#2f3840"
        }
    }
}
