import QtQuick 2.15
import QtQuick.Controls 2.15

// Countries with their flags; "entries" keeps them and the current one.
ComboBox {
    id: combo
    property QtObject entries
    anchors.fill: parent
    model: entries
    textRole: "text"
    currentIndex: entries ? entries.currentIndex : -1
    onActivated: entries.currentIndex = index
    // Room for the longer names.
    popup.width: Math.max(width, 260)

    contentItem: Row {
        leftPadding: 8
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: combo.entries ? combo.entries.currentIcon : ""
            visible: status === Image.Ready
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: combo.displayText
        }
    }

    // Names line up whether or not their country has a flag.
    delegate: ItemDelegate {
        width: combo.popup.width
        height: 30
        text: model.text
        highlighted: combo.highlightedIndex === index
        contentItem: Row {
            spacing: 6
            Item {
                width: 16
                height: 11
                anchors.verticalCenter: parent.verticalCenter
                Image { source: model.icon }
            }
            Label {
                width: parent.width - 22
                anchors.verticalCenter: parent.verticalCenter
                text: model.text
                elide: Text.ElideRight
                font.bold: combo.currentIndex === index
            }
        }
    }
}
