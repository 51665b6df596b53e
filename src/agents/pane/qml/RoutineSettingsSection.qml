import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// The agent screen's "Routines" field: one row with the switch that lets the agent create
// and edit its own routines with the schedule tool. The switch only reports: `toggled`
// carries the new value to the host's draft, and the host's binding brings it back.
FieldGroup {
    id: root
    objectName: "routineSettingsSection"
    property bool allowScheduling: false
    property string agentName
    signal toggled(bool value)

    label: "Routines"
    hint: "When this is on, the agent can create and edit its own recurring jobs with the schedule tool. Fires only while the app is running. You can also add jobs on the Routines page."

    Rectangle {
        objectName: "routineRow"
        width: root.width
        height: row.implicitHeight + 20
        radius: 10
        antialiasing: true
        color: root.theme.blockFill
        border.color: root.theme.blockStroke
        border.width: 1

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Text {
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    text: "May create routines"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12.5)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "rowDetail"
                    Layout.fillWidth: true
                    text: "Lets " + (root.agentName.length > 0 ? root.agentName : "this agent") + " call schedule."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            Kit.SettingsToggle {
                objectName: "routineToggle"
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 32
                label: "May create routines"
                followsCaller: true
                theme: root.theme
                isOn: root.allowScheduling
                onToggled: (value) => root.toggled(value)
            }
        }
    }
}
