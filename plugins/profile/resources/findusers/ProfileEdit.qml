import QtQuick 2.15
import CQmlElements 1.0

// The own personal data as a form: picture, full name, gender, city, country
// and age. load() fills it from the service; personalData() gives the six
// entries in the order the client saves them.
Item {
    id: form

    property string username
    // "avatar:..." keeps the current picture; a file path names a new one.
    property string avatarSource

    width: 460
    height: fields.y + fields.height

    function load() {
        username = usersOperations.getUsername();
        avatarSource = "avatar:/" + username + "/100";
        var info = usersOperations.getUserInfo(username);
        if (info.length < 6)
            return;
        fullName.text = info[1] === username ? "" : info[1];
        country.data = info[2];
        city.text = info[3];
        gender.dataindex = info[4] === "1" ? 1 : (info[4] === "0" ? 2 : 0);
        age.text = info[5];
    }

    function personalData() {
        var genders = ["", "1", "0"];
        return [fullName.text, genders[Math.max(0, gender.dataindex)], city.text, country.data,
                age.dataindex > 0 ? age.text : "", avatarSource];
    }

    function ages() {
        var entries = [qsTr("Don't show")];
        for (var year = 13; year <= 99; ++year)
            entries.push(String(year));
        return entries.join("|");
    }

    Image {
        id: picture
        objectName: "picture"
        x: 0
        y: 0
        width: 100
        height: 100
        fillMode: Image.PreserveAspectFit
        source: form.avatarSource.length === 0 ? ""
                : (form.avatarSource.indexOf("avatar:") === 0 ? form.avatarSource : "file://" + form.avatarSource)
    }

    ImageButtonWithText {
        objectName: "changePicture"
        anchors.left: picture.right
        anchors.leftMargin: 14
        anchors.bottom: picture.bottom
        source: "addfile.png"
        text: qsTr("Change Picture")
        onClicked: {
            var file = usersOperations.openFileDialog();
            if (file.length > 0)
                form.avatarSource = file;
        }
    }

    Grid {
        id: fields
        anchors.top: picture.bottom
        anchors.topMargin: 16
        columns: 2
        columnSpacing: 12
        rowSpacing: 10
        verticalItemAlignment: Grid.AlignVCenter

        Text { text: qsTr("Full name"); font.pixelSize: 12 }
        TextInputWithFrame { id: fullName; objectName: "fullName"; width: 260 }

        Text { text: qsTr("Gender"); font.pixelSize: 12 }
        CDropList {
            id: gender
            objectName: "gender"
            width: 160
            height: 28
            data: qsTr("Don't show") + "|" + qsTr("Male") + "|" + qsTr("Female")
        }

        Text { text: qsTr("City"); font.pixelSize: 12 }
        TextInputWithFrame { id: city; objectName: "city"; width: 260 }

        Text { text: qsTr("Country"); font.pixelSize: 12 }
        CDropDownList { id: country; objectName: "country"; width: 260; height: 28 }

        Text { text: qsTr("Age"); font.pixelSize: 12 }
        CDropList { id: age; objectName: "age"; width: 160; height: 28; data: form.ages() }
    }
}
