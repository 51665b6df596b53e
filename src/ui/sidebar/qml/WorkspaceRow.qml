import QtQuick
import Qv.Kit as Kit
import Qv.Sidebar

// One workspace folder in the sidebar: the disclosure chevron (only when it has tabs), the
// name (in the warning colour while the folder is gone), the quiet count of its terminal
// panes and, under the pointer, the new-session button. A click selects it; a click on the
// chevron only shows or hides its tabs; a secondary click opens its menu.
Item {
    id: root
    required property string workspaceId
    required property string displayName
    required property string tooltip
    required property bool folderExists
    required property int sessionCount
    required property bool isSelected
    required property bool isDimmed
    required property bool hasTabs
    required property bool isExpanded
    property bool menuOpen: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    // Over the add button the background no longer has the pointer; the row still does.
    readonly property bool hovering: background.containsPointer || addButton.containsPointer

    signal selectRequested()
    signal toggleRequested()
    signal newSessionRequested()
    signal menuRequested(point windowPoint, var window)

    implicitHeight: background.implicitHeight

    Kit.RailRowBackground {
        id: background
        objectName: "workspaceRowBackground"
        anchors { left: parent.left; right: parent.right }
        implicitHeight: Math.max(name.implicitHeight, 17) + 14
        // The list gives the width; the anchored pieces must not size the row.
        implicitWidth: 0
        isSelected: root.isSelected
        isDimmed: root.isDimmed
        // The highlight stays while the menu is open.
        hovering: containsPointer || root.menuOpen
        theme: root.theme
        onClicked: root.selectRequested()

        Row {
            id: lead
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 8
            Item {
                id: chevron
                objectName: "workspaceChevron"
                visible: root.hasTabs
                width: 12
                height: 12
                anchors.verticalCenter: parent.verticalCenter
                Kit.SymbolIcon {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    name: "chevron.right"
                    color: root.theme.textFaint
                    lineWidth: 3.5
                    rotation: root.isExpanded ? 90 : 0
                    Behavior on rotation { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
                }
                Kit.RoundedHitArea {
                    id: chevronArea
                    anchors.fill: parent
                    radius: 3
                    onClicked: root.toggleRequested()
                }
                Kit.HelpTip {
                    text: root.isExpanded ? "Hide sessions" : "Show sessions"
                    theme: root.theme
                    shown: chevronArea.containsMouse
                }
            }
        }
        Text {
            id: name
            objectName: "workspaceRowName"
            anchors {
                left: root.hasTabs ? lead.right : parent.left
                leftMargin: root.hasTabs ? 8 : 8
                right: trail.left
                rightMargin: 8
                verticalCenter: parent.verticalCenter
            }
            text: root.displayName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: !root.folderExists ? root.theme.warning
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
                objectName: "workspaceRowBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.sessionCount >= 1
                count: root.sessionCount
                tone: Kit.RailCountBadgeStyle.Quiet
                theme: root.theme
            }
            Kit.RailAddButton {
                id: addButton
                objectName: "workspaceRowAdd"
                anchors.verticalCenter: parent.verticalCenter
                // The pointer only: an open menu alone does not show it.
                visible: root.hovering
                help: "New session in " + root.displayName
                theme: root.theme
                onClicked: root.newSessionRequested()
            }
        }
    }
    Kit.HelpTip {
        objectName: "workspaceRowTip"
        text: root.tooltip
        theme: root.theme
        shown: background.containsPointer && !chevronArea.containsMouse
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => root.menuRequested(point, window)
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.displayName
    Accessible.onPressAction: root.selectRequested()
}
