import QtQuick 2.15

// A picture button with a text beside the picture.
Item {
    id: button

    property string imageUrl
    property int imageRotation: 0
    property bool btnContainsMouse: mouse.containsMouse
    property string buttonText
    property int buttonwidth: 80
    property int buttonheight: 30

    signal buttonClicked()

    // Wider than asked when the text needs it: a translation is often longer.
    width: Math.max(buttonwidth, picture.anchors.leftMargin + picture.width + label.anchors.leftMargin
                                 + label.implicitWidth + label.anchors.rightMargin)
    height: buttonheight

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: mouse.pressed ? "#cfdff0" : (mouse.containsMouse ? "#e3edf8" : "#f4f6f8")
        border.color: mouse.containsMouse ? "#2d7dd2" : "#b8c0c8"
    }

    Image {
        id: picture
        anchors { left: parent.left; leftMargin: 5; verticalCenter: parent.verticalCenter }
        width: Math.min(20, button.height - 6)
        height: width
        source: button.imageUrl
        rotation: button.imageRotation
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    Text {
        id: label
        objectName: "buttonLabel"
        anchors { left: picture.right; leftMargin: 5; right: parent.right; rightMargin: 5
                  verticalCenter: parent.verticalCenter }
        text: button.buttonText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 11
        color: "#2f3840"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.buttonClicked()
    }
}
