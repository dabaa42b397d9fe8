import QtQuick 2.15

// Contact groups: a field and button to make a group over the list of
// groups, and beside it the selected group with its members, onto which
// contacts are dragged from the contact list.
Rectangle {
    id: page

    property string selectedGroup

    width: 640
    height: 480
    color: "#f7f7f7"

    function addGroup() {
        groupOperations.addGroup(groupName.text);
        groupName.text = "";
    }

    Item {
        id: side
        width: 240
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left

        Text {
            id: header
            x: 14
            y: 14
            text: qsTr("Groups")
            font.pixelSize: 18
            font.bold: true
            color: "#202020"
        }

        TextInputWithFrame {
            id: groupName
            objectName: "groupName"
            anchors.left: header.left
            anchors.top: header.bottom
            anchors.topMargin: 10
            anchors.right: addButton.left
            anchors.rightMargin: 6
            hint: qsTr("New group")
            onReturnPressed: page.addGroup()
        }

        ImageButtonWithTip {
            id: addButton
            objectName: "addGroup"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: groupName.verticalCenter
            source: "addgroup.png"
            tip: qsTr("Add group")
            onClicked: page.addGroup()
        }

        GroupList {
            id: groupList
            objectName: "groupList"
            anchors.top: groupName.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            selectedGroup: page.selectedGroup
            onGroupChanged: {
                page.selectedGroup = name;
                groupOperations.selectGroup(name);
            }
            onGroupDeleted: {
                if (name === page.selectedGroup)
                    page.selectedGroup = "";
            }
        }
    }

    Rectangle {
        id: divider
        anchors.left: side.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: "#dcdcdc"
    }

    GroupDetails {
        id: details
        objectName: "groupDetails"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        visible: page.selectedGroup.length > 0
        group: page.selectedGroup
        onRenamed: page.selectedGroup = newName
    }

    Text {
        anchors.centerIn: details
        width: details.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("Choose a group to see its members, then drag contacts onto it.")
        font.pixelSize: 12
        color: "#8a8a8a"
        visible: !details.visible
    }
}
