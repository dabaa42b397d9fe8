import QtQuick 2.15

// A shadow cast downwards by what lies above it.
Rectangle {
    height: 6
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#40000000" }
        GradientStop { position: 1.0; color: "#00000000" }
    }
}
