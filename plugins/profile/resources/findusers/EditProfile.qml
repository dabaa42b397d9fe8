import QtQuick 2.15

// The personal-data page: the own data and the twelve privacy switches,
// saved together.
Rectangle {
    id: page

    width: 640
    height: 560
    color: "#f7f7f7"

    readonly property var privacySwitches: [
        { key: "showprofileinserachresults", label: qsTr("Show my profile in search results") },
        { key: "showprofileinotherusers", label: qsTr("Show my profile in other users' profiles") },
        { key: "dontinformaboutmyvisits", label: qsTr("Don't tell users that I visited their profile") },
        { key: "everyonecanseemyprofile", label: qsTr("Everyone can see my profile") },
        { key: "contactscanseemyprofile", label: qsTr("My contacts can see my profile") },
        { key: "everyonecanseemypublicchannels", label: qsTr("Everyone can see my public channels") },
        { key: "contactscanseemypublicchannels", label: qsTr("My contacts can see my public channels") },
        { key: "everybodycanfollowme", label: qsTr("Everybody can follow me") },
        { key: "contactscanfollowme", label: qsTr("My contacts can follow me") },
        { key: "everyonecanseemyfollowers", label: qsTr("Everyone can see my followers") },
        { key: "contactscanseemyfollowers", label: qsTr("My contacts can see my followers") },
        { key: "contactandfollowerscanseemyfollowers", label: qsTr("My contacts and followers can see my followers") }
    ]

    // The switches first, so that saving the personal data carries them to
    // the service as well.
    function save() {
        for (var i = 0; i < switches.count; ++i) {
            var item = switches.itemAt(i);
            usersOperations.setPrivacySettings(item.key, item.checked);
        }
        usersOperations.updatePersonalData(form.personalData());
    }

    Component.onCompleted: form.load()

    Text {
        id: header
        x: 20
        y: 16
        text: qsTr("Edit Profile")
        font.pixelSize: 20
        font.bold: true
        color: "#202020"
    }

    ImageButtonWithText {
        id: saveButton
        objectName: "save"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: header.verticalCenter
        source: "save.png"
        text: qsTr("Save")
        onClicked: page.save()
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: scrollBar.left
        anchors.bottom: parent.bottom
        contentHeight: content.height + 20
        clip: true

        Column {
            id: content
            width: flick.width
            spacing: 18

            ProfileEdit { id: form; objectName: "profileForm" }

            Column {
                spacing: 8

                Text { text: qsTr("Privacy"); font.pixelSize: 15; font.bold: true; color: "#202020" }

                Repeater {
                    id: switches
                    model: page.privacySwitches
                    delegate: CheckBox {
                        property string key: modelData.key
                        objectName: "privacy_" + modelData.key
                        text: modelData.label
                        checkImage: "check.png"
                        checked: usersOperations.getPrivacySettings(modelData.key)
                    }
                }
            }
        }
    }

    ScrollBar {
        id: scrollBar
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.top: flick.top
        anchors.bottom: flick.bottom
        flickable: flick
    }
}
