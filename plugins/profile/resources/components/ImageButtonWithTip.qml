import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// A picture button that names what it does in a tool tip.
ImageButton {
    id: button

    property string tip

    Controls.ToolTip.text: tip
    Controls.ToolTip.visible: hovered && tip.length > 0
    Controls.ToolTip.delay: 600
}
