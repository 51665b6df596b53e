import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Panes
import Qv.Skills

// One starter: its icon tile, title and summary, the install control and the ⋯ menu button.
// Installed and out-of-date rows also open their menu on a secondary click.
Item {
    id: root
    required property int index
    required property string title
    required property string summary
    required property string icon
    required property string control
    required property string controlTitle
    required property string controlTooltip
    required property bool controlEnabled
    required property bool hasMenu
    required property string accessibleLabel
    property SkillsPageModel page
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property bool hovering: rowHover.hovered
    readonly property bool menuOpen: menuButton.open || (page !== null && page.openRow === index)

    objectName: "skillRow"
    implicitHeight: content.implicitHeight + 24

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        color: root.hovering || root.menuOpen ? root.theme.hoverFill : "transparent"
    }
    HoverHandler {
        id: rowHover
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        enabled: root.hasMenu
        onSecondaryClicked: (point, window) => { if (root.hasMenu) root.page.openMenu(root.index, point, window, root) }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Rectangle {
            objectName: "iconTile"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 7
            color: root.theme.chipFill
            antialiasing: true
            Kit.SymbolIcon {
                anchors.centerIn: parent
                width: 17
                height: 17
                name: root.icon
                color: root.theme.textSecondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "skillTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "skillSummary"
                Layout.fillWidth: true
                text: root.summary
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
            }
        }
        Item { Layout.minimumWidth: 12; Layout.fillWidth: false }

        Item {
            id: installControl
            objectName: "installControl"
            Layout.preferredWidth: 104
            Layout.preferredHeight: 28
            readonly property bool hovering: controlHover.hovered
            HoverHandler { id: controlHover }

            Kit.ActionButton {
                objectName: "installButton"
                visible: root.control === "install" || root.control === "update"
                anchors.fill: parent
                kind: Kit.PillButtonStyle.Primary
                size: Kit.PillButtonStyle.Row
                fullWidth: true
                hovering: installControl.hovering
                title: root.controlTitle
                enabled: root.controlEnabled
                theme: root.theme
                onClicked: root.page.install(root.index)
            }
            Kit.ActionButton {
                id: installedButton
                objectName: "revealButton"
                visible: root.control === "installed"
                anchors.fill: parent
                kind: Kit.PillButtonStyle.Secondary
                size: Kit.PillButtonStyle.Row
                fullWidth: true
                hovering: installControl.hovering
                theme: root.theme
                label: Component {
                    Row {
                        spacing: 5
                        Kit.SymbolIcon {
                            objectName: "revealGlyph"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            name: installControl.hovering ? "folder" : "checkmark"
                            color: installedButton.labelColor
                        }
                        Text {
                            objectName: "revealTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: installControl.hovering ? "Reveal" : "Installed"
                            color: installedButton.labelColor
                            font: installedButton.labelFont
                        }
                    }
                }
                onClicked: root.page.reveal(root.index)
            }
            Text {
                objectName: "yoursLabel"
                visible: root.control === "yours"
                anchors.fill: parent
                textFormat: Text.PlainText
                text: root.controlTitle
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                font.weight: Font.Medium
            }
            Kit.HelpTip {
                text: root.controlTooltip
                theme: root.theme
                shown: installControl.hovering
            }
        }

        Item {
            id: menuButtonItem
            objectName: "skillMenuButton"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            opacity: root.hasMenu && (root.hovering || root.menuOpen) ? 1 : 0
            SkillMenuButton {
                id: menuButton
                page: root.page
                row: root.index
                theme: root.theme
            }
            ScreenAnchorReader {
                anchors.fill: parent
                anchor: menuButton.anchor
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: root.menuOpen ? root.theme.chipFill : "transparent"
                antialiasing: true
            }
            Kit.SymbolIcon {
                anchors.centerIn: parent
                width: 13
                height: 13
                name: "ellipsis"
                color: root.menuOpen ? root.theme.textPrimary : root.theme.textSecondary
            }
            Kit.ClickablePointer {
                id: menuPointer
                clickable: root.hasMenu
                hovered: menuArea.containsMouse
            }
            MouseArea {
                id: menuArea
                anchors.fill: parent
                hoverEnabled: true
                enabled: root.hasMenu
                cursorShape: menuPointer.cursorShape
                onClicked: menuButton.openMenu()
            }
            Kit.HelpTip {
                text: "Skill actions"
                theme: root.theme
                shown: menuArea.containsMouse
            }
            Accessible.role: Accessible.Button
            Accessible.name: root.title + " actions"
        }
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: root.accessibleLabel
}
