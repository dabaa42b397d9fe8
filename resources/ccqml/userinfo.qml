import QtQuick 2.15

// A user's card, the requests strip, the plug-in pages and the followers,
// for the info panel.
Item {
    id: info

    property string ownerAvatar

    function loadUserInfo(username, fullName, gender, country, city, birthdate, avatar, status, owner) {
        card.username = username
        card.fullName = fullName
        card.gender = gender
        card.country = country
        card.city = city
        card.birthdate = birthdate
        card.avatarLink = avatar
        card.userStatus = status
        card.owner = owner
        if (owner)
            ownerAvatar = avatar
        followers.owner = owner
        pluginStrip.owner = owner
    }

    function setAddContactButtonVisibility(visible) {
        card.setAddContctButtonVisibility(visible)
    }

    function showContactRequests() {
        requests.height = 20
        requests.opacity = 1
    }

    function hideContactRequests() {
        requests.height = 0
        requests.opacity = 0
    }

    BackgroundDark {
        anchors.fill: parent
    }

    UserInformation {
        id: card
        objectName: "userCard"
        anchors { top: parent.top; left: parent.left; right: parent.right; margins: 6 }
    }

    ContactRequests {
        id: requests
        objectName: "contactRequests"
        anchors { top: card.bottom; topMargin: 4; left: parent.left; right: parent.right }
        height: 0
        opacity: 0
        Behavior on height { NumberAnimation { duration: 300 } }
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    Text {
        id: navigation
        anchors { top: requests.bottom; topMargin: 6; left: parent.left; leftMargin: 8 }
        text: qsTr("NAVIGATION")
        font.bold: true
        font.pixelSize: 11
        color: "#2f3840"
    }

    Plugins {
        id: pluginStrip
        objectName: "pluginStrip"
        anchors { top: navigation.bottom; topMargin: 2; left: parent.left; right: parent.right }
        height: cheight / 2
    }

    Friends {
        id: followers
        objectName: "followers"
        anchors { top: pluginStrip.bottom; topMargin: 4; left: parent.left; right: parent.right; bottom: parent.bottom }
    }
}
