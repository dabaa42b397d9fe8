import QtQuick 2.15

// A glossy fill: a lighter upper half over a darker lower half.
Rectangle {
    id: glossy

    property color topColor: "#fdfdfd"
    property color bottomColor: "#d9dee3"

    gradient: Gradient {
        GradientStop { position: 0.0; color: glossy.topColor }
        GradientStop { position: 0.49; color: Qt.darker(glossy.topColor, 1.04) }
        GradientStop { position: 0.5; color: Qt.lighter(glossy.bottomColor, 1.04) }
        GradientStop { position: 1.0; color: glossy.bottomColor }
    }
}
