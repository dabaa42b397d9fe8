import QtQuick 2.15

// The background of pages and cards.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#ffffff" }
        GradientStop { position: 1.0; color: "#f1f3f5" }
    }
}
