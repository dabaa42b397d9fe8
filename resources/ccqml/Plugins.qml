import QtQuick 2.15

// The plug-in strip: one button per plug-in page, with the number of the
// plug-in's unsaved documents. A page shown in the main pane opens there;
// any other page asks its owner to show the page's left-pane source
// (pluginQmlSource) through pluginActivated.
Item {
    id: plugins

    property bool owner: true
    property int cheight: 200
    property bool mainPlugins: false
    property string pluginQmlSource: ""

    signal pluginActivated()

    function activate(name, showInMainPane, leftPaneQmlSource) {
        if (showInMainPane) {
            usersOperations.showWidget(name)
            return
        }
        pluginQmlSource = leftPaneQmlSource
        pluginActivated()
    }

    clip: true

    Image {
        id: headerPicture
        x: 10
        y: 6
        width: 20
        height: 20
        source: "tools.png"
        smooth: true
    }

    Text {
        anchors { left: headerPicture.right; leftMargin: 6; verticalCenter: headerPicture.verticalCenter }
        text: qsTr("Tools")
        font.pixelSize: 13
        font.bold: true
        color: "#2f3840"
    }

    GridView {
        id: grid
        objectName: "pluginGrid"
        anchors { top: headerPicture.bottom; topMargin: 6; left: parent.left; leftMargin: 5
                  right: parent.right; bottom: parent.bottom }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        cellWidth: 80
        cellHeight: 45
        model: mainPluginsModel

        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight

            GlossyButtonSmall {
                objectName: "pluginButton"
                // Pictures in line across a row, also below a title on two lines.
                anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: (grid.cellHeight - 36) / 2 }
                maximumWidth: grid.cellWidth - 4
                buttonimage: model.name ? "pluginicon:/" + model.name : ""
                buttontext: model.title ? model.title : ""
                notifyNumber: model.dirtyDocumentsCount ? model.dirtyDocumentsCount : 0
                onButtonClicked: plugins.activate(model.name ? model.name : "", model.showInMainPane === true,
                                                  model.leftPaneQmlSource ? model.leftPaneQmlSource : "")
            }
        }
    }
}
