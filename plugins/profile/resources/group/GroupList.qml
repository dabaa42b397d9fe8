import QtQuick 2.15

// The user's groups; a click selects one, the cross deletes it after asking.
Item {
    id: list

    property string selectedGroup
    signal groupChanged(string name)
    signal groupDeleted(string name)

    width: 240
    height: 300

    // Asks, deletes, and tells when the group is really gone. Runs here, not
    // in the row: the reload of the list destroys the rows.
    function remove(name) {
        groupOperations.deleteGroup(name);
        for (var i = 0; i < groupModel.rowCount(); ++i) {
            if (groupModel.data(groupModel.index(i, 0), 33) === name)
                return;
        }
        groupDeleted(name);
    }

    ListView {
        id: view
        objectName: "groups"
        anchors.fill: parent
        anchors.rightMargin: scrollBar.width + 2
        clip: true
        model: groupModel

        delegate: MouseArea {
            id: row
            objectName: "group_" + model.name
            width: ListView.view.width
            height: 34
            hoverEnabled: true
            onClicked: list.groupChanged(model.name)

            Rectangle {
                anchors.fill: parent
                color: model.name === list.selectedGroup ? "#d3e3f8" : (row.containsMouse ? "#e8f0fb" : "transparent")
            }

            Image {
                id: icon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                source: "groupicon.png"
                sourceSize.height: 20
            }

            Text {
                anchors.left: icon.right
                anchors.leftMargin: 8
                anchors.right: deleteButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: model.name
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#202020"
                elide: Text.ElideRight
            }

            ImageButtonWithTip {
                id: deleteButton
                objectName: "deleteGroup"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                source: "delete.png"
                tip: qsTr("Delete group")
                opacity: row.containsMouse ? 1.0 : 0.0
                visible: opacity > 0
                onClicked: list.remove(model.name)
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
}
