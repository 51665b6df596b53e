import QtQuick
import Qv.Kit as Kit

// One standing agent in the sidebar: its name (faint while its tool is missing), the live
// count of its running work and, under the pointer, the add button that starts a chat with it
// or launches it (never while its tool is missing). A click selects it; a secondary click
// opens its menu. The tooltip names the tool that powers it.
Item {
    id: root
    required property string profileId
    required property string name
    required property bool installed
    required property int runningCount
    required property bool isSelected
    required property bool isDimmed
    required property string tooltip
    required property string hoverActionText
    property bool menuOpen: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    // Over the add button the background no longer has the pointer; the row still does.
    readonly property bool hovering: background.containsPointer || addButton.containsPointer

    signal selectRequested()
    signal launchRequested()
    signal menuRequested(point windowPoint, var window)

    implicitHeight: background.implicitHeight

    Kit.RailRowBackground {
        id: background
        objectName: "agentRowBackground"
        anchors { left: parent.left; right: parent.right }
        implicitHeight: Math.max(name.implicitHeight, 17) + 14
        implicitWidth: 0
        isSelected: root.isSelected
        isDimmed: root.isDimmed
        hovering: containsPointer || root.menuOpen
        theme: root.theme
        onClicked: root.selectRequested()

        Text {
            id: name
            objectName: "agentRowName"
            anchors {
                left: parent.left
                leftMargin: 8
                right: trail.visibleChildren.length > 0 ? trail.left : parent.right
                rightMargin: trail.visibleChildren.length > 0 ? 4 : 8
                verticalCenter: parent.verticalCenter
            }
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: !root.installed ? root.theme.textFaint
                 : root.isSelected && !root.isDimmed ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            font.weight: root.isSelected ? Font.DemiBold : Font.Normal
        }
        Row {
            id: trail
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 8
            Kit.RailCountBadge {
                objectName: "agentRowBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.runningCount >= 1
                count: root.runningCount
                tone: Kit.RailCountBadgeStyle.Live
                theme: root.theme
            }
            Kit.RailAddButton {
                id: addButton
                objectName: "agentRowAdd"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hovering && root.installed
                help: root.hoverActionText
                theme: root.theme
                onClicked: root.launchRequested()
            }
        }
    }
    Kit.HelpTip {
        objectName: "agentRowTip"
        text: root.tooltip
        theme: root.theme
        shown: background.containsPointer
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => root.menuRequested(point, window)
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.name
    Accessible.description: root.tooltip
    Accessible.onPressAction: root.selectRequested()
}
