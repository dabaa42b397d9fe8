import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.calendar 1.0

// A date field with a month calendar that drops down from it; "field" keeps
// the date and refuses what is no date.
Item {
    id: view
    property QtObject field
    anchors.fill: parent
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.fill: parent
        TextField {
            id: input
            width: parent.width - button.width
            height: parent.height
            text: view.field.text
            inputMask: "9999-99-99"
            onEditingFinished: {
                if (!view.field.setText(text))
                    text = Qt.binding(function() { return view.field.text })
            }
        }
        Button {
            id: button
            objectName: "calendarButton"
            height: parent.height
            width: height
            text: "\u25BE"
            onClicked: popup.opened ? popup.close() : popup.open()
        }
    }

    Popup {
        id: popup
        objectName: "calendarPopup"
        y: view.height
        // The month shown, 1 to 12; it starts at the field's.
        property int month: 1
        property int year: 2000
        onAboutToShow: { month = view.field.month; year = view.field.year }

        function step(months) {
            var m = year * 12 + (month - 1) + months
            year = Math.floor(m / 12)
            month = m % 12 + 1
        }

        contentItem: Column {
            spacing: 4
            Row {
                width: grid.width
                Button {
                    id: previous
                    text: "\u2039"
                    flat: true
                    width: 32
                    onClicked: popup.step(-1)
                }
                Label {
                    width: parent.width - previous.width - next.width
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    font.bold: true
                    text: Qt.locale().standaloneMonthName(popup.month - 1) + " " + popup.year
                }
                Button {
                    id: next
                    text: "\u203A"
                    flat: true
                    width: 32
                    onClicked: popup.step(1)
                }
            }
            DayOfWeekRow {
                width: grid.width
                locale: grid.locale
                delegate: Label {
                    text: model.shortName
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 11
                    color: "#606060"
                }
            }
            MonthGrid {
                id: grid
                width: 7 * 36
                month: popup.month - 1
                year: popup.year
                delegate: AbstractButton {
                    text: model.day
                    readonly property bool shown: model.year === view.field.year
                                                  && model.month + 1 === view.field.month
                                                  && model.day === view.field.day
                    implicitHeight: 26
                    background: Rectangle {
                        radius: 3
                        color: parent.shown ? "#3874d8" : (parent.hovered ? "#e0e8f8" : "transparent")
                    }
                    contentItem: Label {
                        text: parent.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: parent.shown ? "white" : (model.month === grid.month ? "black" : "#a0a0a0")
                        font.bold: model.today
                    }
                    onClicked: {
                        view.field.setDay(model.year, model.month + 1, model.day)
                        popup.close()
                    }
                }
            }
        }
    }
}
