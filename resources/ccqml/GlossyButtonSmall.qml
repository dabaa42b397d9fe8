import QtQuick 2.15

// A picture above a short text, with a red count badge while the count is
// above 0.
Item {
    id: button

    property string buttonimage: "stream.png"
    property string buttontext: "Button"
    property int notifyNumber: 0
    // Where space is short, a longer text goes on a second line and is cut
    // after it; 0 for no limit.
    property int maximumWidth: 0

    signal buttonClicked()

    height: Math.max(36, label.y + label.height + 1)
    width: {
        var wanted = Math.max(50, label.implicitWidth + 14)
        return maximumWidth > 0 ? Math.min(wanted, maximumWidth) : wanted
    }

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "#ffffff"
        opacity: mouse.pressed ? 0.7 : (mouse.containsMouse ? 0.45 : 0)
        border.color: "#9aa3ac"
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    Image {
        id: picture
        anchors { top: parent.top; topMargin: 2; horizontalCenter: parent.horizontalCenter }
        width: 20
        height: 20
        source: button.buttonimage
        sourceSize { width: 40; height: 40 }
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: false
    }

    Text {
        id: label
        anchors { top: picture.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(implicitWidth, button.width - 4)
        text: button.buttontext
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 10
        color: "#2f3840"
    }

    NotifyCircle {
        objectName: "notifyBadge"
        anchors { top: parent.top; right: parent.right; topMargin: -4; rightMargin: -2 }
        count: button.notifyNumber
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.buttonClicked()
    }
}
