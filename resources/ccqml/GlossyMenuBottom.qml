import QtQuick 2.15

// The bottom bar that holds the panel's buttons.
GlossyGradient {
    height: 40
    topColor: "#f4f6f8"
    bottomColor: "#c9cfd6"

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: "#9aa3ac"
    }
}
