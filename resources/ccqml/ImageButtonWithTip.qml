import QtQuick 2.15

// A picture button whose tool tip shows while the pointer rests on it: above
// it and to the right, or below it (bottoTooltip) and to the left
// (leftToolTip), with a pointer towards the button.
ImageButton {
    id: button

    property string tooltipText
    property int tooltipWidth: 20
    property bool bottoTooltip: false
    property bool leftToolTip: false

    Item {
        id: tip
        objectName: "tooltip"
        z: 100
        visible: opacity > 0
        opacity: button.btnContainsMouse && button.tooltipText !== "" ? 1 : 0
        width: Math.max(button.tooltipWidth, tipText.implicitWidth + 12)
        height: tipText.implicitHeight + 8 + pointer.height
        x: button.leftToolTip ? button.width / 2 + 10 - width : button.width / 2 - 10
        y: button.bottoTooltip ? button.height : -height

        Behavior on opacity { NumberAnimation { duration: 150 } }

        Image {
            id: pointer
            source: "triangle.png"
            rotation: button.bottoTooltip ? 0 : 180
            x: button.leftToolTip ? tip.width - 10 - width / 2 : 10 - width / 2
            y: button.bottoTooltip ? 0 : tip.height - height
            smooth: true
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right }
            y: button.bottoTooltip ? pointer.height : 0
            height: tip.height - pointer.height
            radius: 3
            color: "#3a4450"

            Text {
                id: tipText
                anchors.centerIn: parent
                text: button.tooltipText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11
            }
        }
    }
}
