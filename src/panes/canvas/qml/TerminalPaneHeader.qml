import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas

// The header of a terminal pane: the agent's status dot and logo with the pane title, and
// the folder and size label. A right click anywhere on it opens the pane menu at the pointer
// without focusing the pane; a plain click focuses it.
Item {
    id: root
    objectName: "terminalPaneHeader"
    property TerminalPaneModel model
    property bool isFocused: false
    property Kit.ThemePalette theme: Kit.Theme.palette

    implicitHeight: 30
    height: 30

    Rectangle {
        anchors.fill: parent
        color: root.isFocused ? root.theme.selectedFill : "transparent"
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: root.theme.separator
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.model.focusRequested()
    }
    Row {
        id: lead
        objectName: "headerLead"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            objectName: "statusDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 5; height: 5; radius: 2.5
            antialiasing: true
            color: root.model ? root.model.statusColor : "transparent"
        }
        Kit.AgentLogo {
            anchors.verticalCenter: parent.verticalCenter
            agent: root.model && root.model.session ? root.model.session.agent : ""
            size: 13
            theme: root.theme
        }
        Text {
            objectName: "identityTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width * 0.6))
            text: root.model && root.model.session ? root.model.session.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.isFocused ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
            font.weight: root.isFocused ? Font.DemiBold : Font.Normal
        }
    }
    SessionMetaLabel {
        objectName: "sessionMeta"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, root.width - lead.x - lead.width - 8 - 10))
        path: root.model ? root.model.pathText : ""
        size: root.model ? root.model.sizeText : ""
        showingSize: root.model ? root.model.showingSize : false
        tooltip: root.model ? root.model.tooltipText : ""
        theme: root.theme
    }
    Kit.SecondaryClickReader {
        objectName: "headerSecondaryClick"
        anchors.fill: parent
        onSecondaryClicked: (point, window) => root.model.showContextMenu(point, window, root)
    }
}
