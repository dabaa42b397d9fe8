import QtQuick 2.15

// The left panel's background.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#e6e9ec" }
        GradientStop { position: 1.0; color: "#d3d8dd" }
    }
}
