import QtQuick 2.15

// Rich text to select and follow links in; "host" holds the text and its
// wrapping width (-1: none).
TextEdit {
    id: text
    property QtObject host
    anchors.fill: parent
    text: host.ctext
    textFormat: TextEdit.RichText
    wrapMode: host.width >= 0 ? TextEdit.Wrap : TextEdit.NoWrap
    readOnly: true
    selectByMouse: true
    onLinkActivated: Qt.openUrlExternally(link)

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: text.hoveredLink ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
