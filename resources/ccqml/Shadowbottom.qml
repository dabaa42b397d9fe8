import QtQuick 2.15

// A shadow cast upwards by what lies below it.
Rectangle {
    height: 6
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#00000000" }
        GradientStop { position: 1.0; color: "#40000000" }
    }
}
