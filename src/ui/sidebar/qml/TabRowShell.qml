import QtQuick
import Qv.Kit as Kit
import Qv.Sidebar

// One tab of a workspace as a sidebar row: the status dot, the title cut in the middle, and
// at the trailing end the close button while the pointer is over the row, else the pane
// count of a split tab. A right click opens the row's menu. The row computes nothing about
// its tab; it draws what it is given and reports what the user asks for.
Item {
    id: root
    property string title
    property color dot
    property string tooltip
    property int paneCount: 1
    property bool isActive: false
    property bool isDimmed: false
    property bool hasMoveUp: false
    property bool hasMoveDown: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    // Over the row or over its close button, which sits on top of the row's own hover area.
    readonly property bool hovering: background.containsPointer || closeArea.containsMouse
    readonly property alias shell: shell
    signal selectRequested()
    signal renameRequested()
    signal closeRequested()
    signal moveUpRequested()
    signal moveDownRequested()

    implicitHeight: 5 + Math.max(titleText.implicitHeight, 16) + 5
    implicitWidth: 28 + 5 + 8 + titleText.implicitWidth + 12 + trailing.width + 8

    TabRowShellModel {
        id: shell
        paneCount: root.paneCount
        isActive: root.isActive
        isDimmed: root.isDimmed
        hasMoveUp: root.hasMoveUp
        hasMoveDown: root.hasMoveDown
        theme: root.theme
        onRenameChosen: root.renameRequested()
        onMoveUpChosen: root.moveUpRequested()
        onMoveDownChosen: root.moveDownRequested()
        onCloseChosen: root.closeRequested()
    }

    Kit.RailRowBackground {
        id: background
        objectName: "tabRowBackground"
        anchors.fill: parent
        // Sized by the row, never by its anchored content.
        implicitWidth: 0
        implicitHeight: 0
        isSelected: root.isActive
        isDimmed: root.isDimmed
        hovering: root.hovering
        theme: root.theme
        onClicked: root.selectRequested()

        Rectangle {
            id: dotView
            objectName: "tabRowDot"
            x: 28
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            color: root.dot
            antialiasing: true
        }
        Text {
            id: titleText
            objectName: "tabRowTitle"
            anchors.left: dotView.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            // Room for the spacer and, when there is one, the trailing item.
            anchors.rightMargin: 8 + (trailing.width > 0 ? trailing.width + 12 : 4)
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: shell.titleColor
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            font.weight: root.isActive ? Font.DemiBold : Font.Normal
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: closeButton.visible ? 16 : badge.visible ? badge.width : 0
            height: 16

            Item {
                id: closeButton
                objectName: "tabRowClose"
                anchors.centerIn: parent
                width: 16
                height: 16
                visible: root.hovering
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: root.theme.chipFill
                    antialiasing: true
                }
                Kit.SymbolIcon {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    name: "xmark"
                    color: root.theme.textSecondary
                    lineWidth: 3
                    opacity: closeArea.pressed ? 0.55 : 1
                }
                Kit.RoundedHitArea {
                    id: closeArea
                    anchors.fill: parent
                    radius: 8
                    onClicked: root.closeRequested()
                }
                Kit.HelpTip {
                    objectName: "tabRowCloseHelp"
                    below: true
                    text: shell.closeHelp
                    theme: root.theme
                    shown: closeArea.containsMouse
                }
            }
            Rectangle {
                id: badge
                objectName: "tabRowBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.hovering && shell.showsBadge
                width: Math.max(14, badgeText.implicitWidth + 8)
                height: badgeText.implicitHeight + 2
                radius: height / 2
                color: root.theme.chipFill
                antialiasing: true
                Kit.TabularText {
                    id: badgeText
                    objectName: "tabRowBadgeText"
                    anchors.centerIn: parent
                    text: shell.badgeText
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(9)
                    font.weight: Font.DemiBold
                }
                Kit.HelpTip {
                    objectName: "tabRowBadgeHelp"
                    below: true
                    text: shell.badgeHelp
                    theme: root.theme
                    shown: badge.visible && background.containsPointer
                }
            }
        }
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => shell.showContextMenu(point, window, root)
    }
    Kit.HelpTip {
        objectName: "tabRowHelp"
        below: true
        text: root.tooltip
        theme: root.theme
        shown: background.containsPointer && !closeArea.containsMouse
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: root.selectRequested()
}
