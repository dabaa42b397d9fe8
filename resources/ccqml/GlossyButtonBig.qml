import QtQuick 2.15

// A glossy button with a picture beside its text and a red count badge while
// the count is above 0.
Item {
    id: button

    property string buttonimage: "stream.png"
    property string buttontext: "Button"
    property int notifyNumber: 0

    signal buttonClicked()

    width: 100
    height: 30

    GlossyGradient {
        anchors.fill: parent
        radius: 6
        border.color: mouse.containsMouse ? "#2d7dd2" : "#9aa3ac"
        topColor: mouse.pressed ? "#dfe4e9" : "#fdfdfd"
    }

    Image {
        id: picture
        anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
        width: 20
        height: 20
        source: button.buttonimage
        sourceSize { width: 40; height: 40 }
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    Text {
        anchors { left: picture.right; leftMargin: 4; right: parent.right; rightMargin: 4
                  verticalCenter: parent.verticalCenter }
        text: button.buttontext
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 11
        color: "#2f3840"
    }

    NotifyCircle {
        anchors { top: parent.top; right: parent.right; topMargin: -6; rightMargin: -6 }
        count: button.notifyNumber
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.buttonClicked()
    }
}
