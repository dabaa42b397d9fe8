import QtQuick 2.15

// A one-line text field in a frame, with a grey hint while it is empty.
// returnPressed is the Return key only; accepted also takes keypad Enter.
FocusScope {
    id: field

    property alias text: input.text
    property alias input: input
    property string hint
    property int fontSize: 13
    signal returnPressed()
    signal accepted()

    width: 200
    height: 28

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: field.enabled ? "white" : "#f0f0f0"
        border.width: 1
        border.color: input.activeFocus ? "#3a7bd5" : "#b4b4b4"
    }

    TextInput {
        id: input
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: field.fontSize
        color: "#202020"
        selectByMouse: true
        clip: true
        focus: true
        Keys.onReturnPressed: {
            field.returnPressed();
            field.accepted();
        }
        Keys.onEnterPressed: field.accepted()
    }

    Text {
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        text: field.hint
        font.pixelSize: field.fontSize
        color: "#9a9a9a"
        elide: Text.ElideRight
        visible: input.text.length === 0
    }
}
