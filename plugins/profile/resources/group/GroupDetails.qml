import QtQuick 2.15
import DragNDrop 1.0

// The selected group: its title with a rename editor, and its members. A
// contact dropped anywhere on the panel joins the group.
Item {
    id: details

    property string group
    signal renamed(string newName)

    width: 400
    height: 480

    function addMember(event) {
        event.accept(Qt.CopyAction);
        groupOperations.addUserToGroup(event.data.text, details.group);
    }

    function rename() {
        if (groupOperations.editGroupTitle(details.group, titleEditor.text)) {
            editing = false;
            details.renamed(titleEditor.text);
        }
    }

    property bool editing: false
    onGroupChanged: editing = false

    DropArea {
        id: dropArea
        objectName: "dropArea"
        anchors.fill: parent
        // A dragged contact arrives as dropMembers, other text as drop;
        // either way the text names whom to add.
        onDrop: details.addMember(event)
        onDropMembers: details.addMember(event)
    }

    Row {
        id: titleRow
        x: 16
        y: 14
        spacing: 8
        visible: !details.editing

        Image { anchors.verticalCenter: parent.verticalCenter; source: "groupicon.png"; sourceSize.height: 24 }
        Text {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            text: details.group
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.bold: true
            color: "#202020"
        }
        ImageButtonWithTip {
            objectName: "editTitle"
            anchors.verticalCenter: parent.verticalCenter
            source: "edit.png"
            tip: qsTr("Change group name")
            onClicked: {
                titleEditor.text = details.group;
                details.editing = true;
                titleEditor.forceActiveFocus();
            }
        }
    }

    Row {
        id: editorRow
        x: 16
        y: 12
        spacing: 6
        visible: details.editing

        TextInputWithFrame {
            id: titleEditor
            objectName: "titleEditor"
            width: 220
            hint: qsTr("Change group name")
            onReturnPressed: details.rename()
        }
        ImageButtonWithTip {
            objectName: "acceptTitle"
            anchors.verticalCenter: parent.verticalCenter
            source: "accept.png"
            tip: qsTr("Save")
            onClicked: details.rename()
        }
        ImageButtonWithTip {
            objectName: "cancelTitle"
            anchors.verticalCenter: parent.verticalCenter
            source: "cancel.png"
            tip: qsTr("Cancel")
            onClicked: details.editing = false
        }
    }

    Text {
        id: dropHint
        x: 16
        anchors.top: titleRow.bottom
        anchors.topMargin: 8
        text: qsTr("Drag contacts here to add them to the group.")
        font.pixelSize: 11
        color: "#8a8a8a"
    }

    UsersList {
        id: members
        objectName: "members"
        anchors.top: dropHint.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        group: details.group
    }
}
