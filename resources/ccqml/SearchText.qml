import QtQuick 2.15

// A rounded search field with a clear button. Every key release and the
// clear button announce textChanged.
Rectangle {
    id: field

    signal textChanged()

    function getText() {
        return input.text
    }

    height: 24
    radius: 7
    color: "white"
    border.color: input.activeFocus ? "#2d7dd2" : "#9aa3ac"

    TextInput {
        id: input
        objectName: "searchInput"
        anchors { left: parent.left; leftMargin: 8; right: clear.left; rightMargin: 4
                  verticalCenter: parent.verticalCenter }
        clip: true
        selectByMouse: true
        font.pixelSize: 12
        color: "#2f3840"
        Keys.onReleased: field.textChanged()
    }

    Text {
        anchors.fill: input
        visible: input.text === "" && !input.activeFocus
        text: qsTr("Search")
        color: "#9aa3ac"
        font: input.font
        verticalAlignment: Text.AlignVCenter
    }

    ImageButton {
        id: clear
        objectName: "clearButton"
        anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
        width: 12
        height: 12
        imageUrl: "cancel.png"
        onButtonClicked: {
            input.text = ""
            field.textChanged()
        }
    }
}
