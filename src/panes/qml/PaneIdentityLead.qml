import QtQuick
import Qv.Kit as Kit

// Who runs in a pane: its status dot, the agent's logo and the title, bolder when the pane
// has the focus. Given less than its natural width, the title gives way, cut at its end.
Item {
    id: root
    property string agent
    property color status
    property string title
    property bool isFocused: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property real spacing: 6

    implicitWidth: titleText.x + titleText.implicitWidth
    implicitHeight: 16

    Rectangle {
        id: dot
        objectName: "statusDot"
        anchors.verticalCenter: parent.verticalCenter
        width: 5
        height: 5
        radius: 2.5
        antialiasing: true
        color: root.status
    }
    Kit.AgentLogo {
        id: logo
        anchors.verticalCenter: parent.verticalCenter
        x: dot.width + root.spacing
        agent: root.agent
        size: 13
        theme: root.theme
    }
    Text {
        id: titleText
        objectName: "identityTitle"
        anchors.verticalCenter: parent.verticalCenter
        x: logo.x + logo.width + root.spacing
        width: Math.max(0, Math.min(implicitWidth, root.width - x))
        // With no room left the title goes rather than running under the buttons.
        visible: width >= 1
        clip: true
        leftPadding: 1
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: root.isFocused ? root.theme.textPrimary : root.theme.textSecondary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11.5)
        font.weight: root.isFocused ? Font.DemiBold : Font.Normal
    }
}
