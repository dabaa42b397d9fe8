import QtQuick 2.15

// The red count badge of the picture buttons; hidden while the count is 0.
Image {
    id: circle

    property int count: 0

    visible: count > 0
    width: 18
    height: 18
    source: "notifyredcircle.png"
    smooth: true

    Text {
        anchors.centerIn: parent
        text: circle.count > 99 ? "99+" : circle.count
        color: "white"
        font.bold: true
        font.pixelSize: circle.count > 99 ? 7 : 9
    }
}
