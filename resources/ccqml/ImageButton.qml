import QtQuick 2.15

// A picture that acts as a button; it brightens under the pointer.
Item {
    id: button

    property string imageUrl
    property int imageRotation: 0
    property bool btnContainsMouse: mouse.containsMouse
    readonly property bool pressed: mouse.pressed

    signal buttonClicked()

    width: 30
    height: 30

    Image {
        anchors.fill: parent
        source: button.imageUrl
        rotation: button.imageRotation
        fillMode: Image.PreserveAspectFit
        smooth: true
        opacity: button.enabled ? (mouse.pressed ? 0.6 : (mouse.containsMouse ? 1.0 : 0.85)) : 0.4
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.buttonClicked()
    }
}
