import QtQuick 2.15

// The left panel of the main window: the contact list or a plug-in's
// left-pane page, the plug-in strip, and the bottom bar.
Item {
    id: toolbar

    // The plug-in page shown in place of the contact list, or null.
    property var pluginObject: null

    // The total of unsaved documents, shown on the Tools button.
    function setDirtyDocuments(cnt) {
        toolsButton.notifyNumber = cnt
    }

    function closePluginPage() {
        if (pluginObject !== null) {
            pluginObject.destroy()
            pluginObject = null
        }
        pluginContainer.opacity = 0
    }

    function showContacts() {
        closePluginPage()
        contactList.opacity = 1
    }

    function showPluginPage(source) {
        // An entry without a left-pane page has nothing to show: keep what is shown.
        if (source === "")
            return
        var component = Qt.createComponent(source)
        if (component === null)
            return
        if (component.status === Component.Loading)
            component.statusChanged.connect(function () { placePluginPage(component) })
        else
            placePluginPage(component)
    }

    function placePluginPage(component) {
        if (component.status !== Component.Ready) {
            console.log("The plug-in page cannot be shown:", component.errorString())
            return
        }
        closePluginPage()
        pluginObject = component.createObject(pluginContainer, { "width": pluginContainer.width,
                                                                "height": pluginContainer.height })
        if (pluginObject === null)
            return
        pluginObject.anchors.fill = pluginContainer
        contactList.opacity = 0
        pluginContainer.opacity = 1
    }

    BackgroundDark {
        anchors.fill: parent
    }

    Item {
        id: content
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: pluginStrip.top }

        Contacts {
            id: contactList
            objectName: "contactsPage"
            anchors.fill: parent
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }

        Item {
            id: pluginContainer
            objectName: "pluginContainer"
            anchors.fill: parent
            opacity: 0
            visible: opacity > 0
            clip: true
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }

    Shadowbottom {
        anchors { left: parent.left; right: parent.right; bottom: pluginStrip.top }
        visible: pluginStrip.height > 0
    }

    Plugins {
        id: pluginStrip
        objectName: "pluginStrip"
        anchors { left: parent.left; right: parent.right; bottom: bottomBar.top }
        height: 150
        mainPlugins: true
        Behavior on height { NumberAnimation { duration: 400 } }
        onPluginActivated: toolbar.showPluginPage(pluginQmlSource)
    }

    Shadowtop {
        anchors { left: parent.left; right: parent.right; top: bottomBar.top }
        z: 1
    }

    GlossyMenuBottom {
        id: bottomBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }

        GlossyButtonSmall {
            id: contactsButton
            objectName: "contactsButton"
            anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
            buttonimage: "contacts.png"
            buttontext: qsTr("Contacts")
            onButtonClicked: toolbar.showContacts()
        }

        GlossyButtonSmall {
            id: toolsButton
            objectName: "toolsButton"
            anchors { left: contactsButton.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
            buttonimage: "tools.png"
            buttontext: qsTr("Tools")
            onButtonClicked: pluginStrip.height = pluginStrip.height > 0 ? 0 : 150
        }

        // Opens the streams plug-in's page for a new stream.
        GlossyButtonSmall {
            id: streamButton
            objectName: "streamButton"
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            buttontext: qsTr("New Stream")
            onButtonClicked: usersOperations.loadWidget("qrc:/streams/qml/Resources/CreateNewStream.qml",
                                                        "qrc:/streams/qml/Resources/toolbarRecipients.qml")
        }
    }
}
