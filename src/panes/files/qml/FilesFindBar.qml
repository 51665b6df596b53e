import QtQuick
import Qv.Kit

// The editor's find bar: a search field, the number of matches, previous and next (both wrap
// around the text) and Done. Return goes to the next match, Shift-Return to the previous one,
// Escape closes the bar.
Rectangle {
    id: root
    property QtObject find
    property ThemePalette theme: Theme.palette
    property QtObject controller
    signal closed()

    visible: root.find && root.find.shown
    height: visible ? 28 : 0
    color: root.theme.panelFill

    Connections {
        target: root.find
        function onFieldFocusRequested() {
            field.forceActiveFocus()
            field.selectAll()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: root.theme.separator
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 6

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            // What the count, the three buttons, the gaps and the margins leave.
            width: Math.max(120, root.width - 16 - 56 - 3 * 24 - 4 * 6)
            height: 20
            radius: 4
            color: root.theme.blockFill
            border.color: field.activeFocus ? root.theme.accent : root.theme.blockStroke

            TextInput {
                id: field
                objectName: "findField"
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                text: root.find ? root.find.query : ""
                color: root.theme.textPrimary
                selectionColor: root.theme.accent
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(11)
                Accessible.name: "Find"
                onTextEdited: root.find.query = text
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (event.modifiers & Qt.ShiftModifier)
                            root.find.previous()
                        else
                            root.find.next()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Escape) {
                        root.find.hide()
                        root.closed()
                        event.accepted = true
                    } else if (root.controller) {
                        // The find chords work from the field too.
                        event.accepted = root.controller.handleFindChord(event.key, event.modifiers)
                    }
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: field.text.length === 0
                    text: "Find"
                    color: root.theme.textFaint
                    font: field.font
                }
            }
        }

        Text {
            objectName: "findCount"
            anchors.verticalCenter: parent.verticalCenter
            width: 56
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: !root.find || root.find.query.length === 0 ? ""
                : root.find.matchCount === 0 ? "No matches"
                : root.find.matchCount === 1 ? "1 match" : root.find.matchCount + " matches"
            color: root.theme.textFaint
            elide: Text.ElideRight
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10)
        }

        ChromeButton {
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron.up"
            help: "Previous"
            theme: root.theme
            onClicked: root.find.previous()
        }
        ChromeButton {
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron.down"
            help: "Next"
            theme: root.theme
            onClicked: root.find.next()
        }
        ChromeButton {
            anchors.verticalCenter: parent.verticalCenter
            icon: "xmark"
            help: "Done"
            theme: root.theme
            onClicked: {
                root.find.hide()
                root.closed()
            }
        }
    }
}
