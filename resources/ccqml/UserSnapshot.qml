import QtQuick 2.15

// A requesting user's details beside the request list.
Item {
    id: snapshot

    property string username
    property string fullName
    property string country
    property string city
    property string age
    property string gender

    signal shrinked()

    width: 260

    BackgroundLight {
        anchors.fill: parent
        border.color: "#b8c0c8"
    }

    ImageButtonWithTip {
        id: back
        objectName: "backButton"
        x: 8
        y: 8
        imageUrl: "backbutton.png"
        onButtonClicked: snapshot.shrinked()
    }

    Text {
        anchors { left: back.right; leftMargin: 8; verticalCenter: back.verticalCenter }
        text: qsTr("User details")
        font.pointSize: 12
        font.bold: true
        color: "#2f3840"
    }

    Image {
        id: avatar
        anchors { top: back.bottom; topMargin: 10; horizontalCenter: parent.horizontalCenter }
        width: 100
        height: 100
        source: snapshot.username ? "avatar:/" + snapshot.username + "/100/s" : ""
        cache: false
        smooth: true
    }

    Grid {
        id: details
        anchors { top: avatar.bottom; topMargin: 10; left: parent.left; leftMargin: 12; right: parent.right
                  rightMargin: 12 }
        columns: 2
        columnSpacing: 8
        rowSpacing: 4

        Repeater {
            model: [qsTr("Full Name"), snapshot.fullName, qsTr("Username"), snapshot.username,
                    qsTr("Country"), snapshot.country, qsTr("City"), snapshot.city,
                    qsTr("Age"), snapshot.age, qsTr("Gender"), snapshot.gender]

            Text {
                width: index % 2 === 0 ? 80 : details.width - 88
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                font.bold: index % 2 === 0
                color: index % 2 === 0 ? "#6b7680" : "#2f3840"
            }
        }
    }

    Row {
        anchors { top: details.bottom; topMargin: 14; horizontalCenter: parent.horizontalCenter }
        spacing: 10

        GlossyButtonBig {
            buttonimage: "adduser.png"
            buttontext: qsTr("Accept User")
        }

        GlossyButtonBig {
            buttonimage: "delete.png"
            buttontext: qsTr("Deny User")
        }
    }
}
