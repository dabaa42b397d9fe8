import QtQuick 2.15
import QtQuick.Controls 2.15

// A list of plain entries; "entries" keeps them and the current one.
ComboBox {
    id: combo
    property QtObject entries
    anchors.fill: parent
    model: entries
    textRole: "text"
    currentIndex: entries ? entries.currentIndex : -1
    onActivated: entries.currentIndex = index

    delegate: ItemDelegate {
        width: combo.width
        height: 30
        text: model.text
        font.bold: combo.currentIndex === index
        highlighted: combo.highlightedIndex === index
    }
}
