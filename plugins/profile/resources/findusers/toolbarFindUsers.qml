import QtQuick 2.15

// The info panel beside "Find Users": nothing to show, only its background.
Rectangle {
    width: 240
    height: 480

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#ececec" }
        GradientStop { position: 1.0; color: "#c8c8c8" }
    }
}
