import QtQuick
import QtQuick.Layouts
import Qv.Kit

// The agent screen's "Teammates" field: one row with the switch that lets the agent message
// the builder's other agents and take their mail, laid out as the screen's other field groups
// (label, row, hint under it).
//
// `allowMessaging` is the host's value, bound to the agent's permission. A click emits
// toggled(value) for the host to store; when the host's binding has not followed by then,
// the section flips the value itself, as the kit's switch does.
ColumnLayout {
    id: root
    property bool allowMessaging: false
    property string agentName
    property ThemePalette theme: Theme.palette
    signal toggled(bool value)

    spacing: 7

    Text {
        objectName: "fieldLabel"
        Layout.fillWidth: true
        text: "Teammates"
        textFormat: Text.PlainText
        color: root.theme.textSecondary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
        font.weight: Font.DemiBold
    }

    Rectangle {
        objectName: "messagingRow"
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 20
        radius: 10
        color: root.theme.blockFill
        border.color: root.theme.blockStroke
        border.width: 1
        antialiasing: true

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
                    text: "May message teammates"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.theme.textPrimary
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(12.5)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "rowDetail"
                    Layout.fillWidth: true
                    text: "Lets " + (root.agentName.length > 0 ? root.agentName : "this agent")
                        + " call agent_send \u2014 and take mail from other agents."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.theme.textFaint
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                }
            }

            SettingsToggle {
                objectName: "messagingToggle"
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 32
                label: "May message teammates"
                theme: root.theme
                isOn: root.allowMessaging
                onToggled: (value) => {
                    root.toggled(value)
                    if (root.allowMessaging !== value)
                        root.allowMessaging = value
                }
            }
        }
    }

    Text {
        objectName: "fieldHint"
        Layout.fillWidth: true
        text: "When this is on, the agent can message your other agents with agent_send and be messaged back. Every message appears in the chats on both sides."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.textFaint
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
    }
}
