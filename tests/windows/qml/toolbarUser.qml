import QtQuick 2.0

// Stands in for a plug-in's user card: keeps what the central pane hands over.
Rectangle {
    objectName: "toolbarUser"
    color: "#eef3f8"
    property var info: []
    property int calls: 0

    function loadUserInfo(user, fullName, gender, country, city, age, avatar, status, flag) {
        info = [user, fullName, gender, country, city, age, avatar, status, flag]
        calls = calls + 1
    }

    Column {
        anchors { fill: parent; margins: 8 }
        spacing: 4
        Text { text: info.length > 1 ? info[1] : ""; font.bold: true }
        Text { text: info.length > 5 ? info[4] + ", " + info[3] + (info[5] !== "" ? ", " + info[5] : "") : "" }
    }
}
