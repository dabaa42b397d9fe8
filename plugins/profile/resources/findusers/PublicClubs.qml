import QtQuick 2.15

// A user's public profile beside the search results: picture, name, place
// and the public clubs that a streams plug-in reports, when one is there.
Rectangle {
    id: panel

    property string username
    property var info: []

    width: 300
    height: 480
    color: "#ffffff"
    border.color: "#d0d0d0"

    // Fills the panel for user; the clubs come from another plug-in's object
    // and stay empty without it.
    function showUser(user) {
        username = user;
        info = usersOperations.getUserInfo(user);
        clubs.clear();
        if (typeof streamOperations !== "undefined" && streamOperations.getPublicClubs) {
            var names = streamOperations.getPublicClubs(user);
            for (var i = 0; i < names.length; ++i)
                clubs.append({ "name": names[i] });
        }
    }

    ListModel { id: clubs }

    ImageButton {
        id: back
        x: 10
        y: 10
        source: "backbutton.png"
        onClicked: panel.x = panel.parent ? panel.parent.width : panel.x
    }

    Image {
        id: avatar
        anchors.horizontalCenter: parent.horizontalCenter
        y: 44
        width: 80
        height: 80
        source: panel.username.length > 0 ? "avatar:/" + panel.username + "/80" : ""
    }

    Column {
        anchors.top: avatar.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 14
        spacing: 4

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.info.length > 1 ? panel.info[1] : panel.username
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.info.length > 3 ? panel.info[3] : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#6b6b6b"
        }
        Text {
            text: qsTr("Public clubs")
            font.pixelSize: 13
            font.bold: true
            topPadding: 12
        }
        Repeater {
            model: clubs
            delegate: Row {
                spacing: 6
                Image { source: "stream.png"; sourceSize.height: 16 }
                Text { text: model.name; textFormat: Text.PlainText; font.pixelSize: 12 }
            }
        }
        Text {
            text: qsTr("No public clubs.")
            font.pixelSize: 12
            color: "#8a8a8a"
            visible: clubs.count === 0
        }
    }
}
