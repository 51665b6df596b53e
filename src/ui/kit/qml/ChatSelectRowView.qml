import QtQuick
import Qv.Kit

// One row of a select panel: leading logo or symbol chip, title and detail, an optional
// badge and the check slot. Hovering it highlights it; a click chooses it.
Item {
    id: root

    property string title
    property string detail
    property string agent
    property string icon
    property string badge
    property bool isSelected: false
    property bool isHighlighted: false
    property ThemePalette theme: Theme.palette
    signal hovered()
    signal picked()

    readonly property bool hasLeadingVisual: agent !== "" || icon !== ""
    readonly property real leadingPadding: hasLeadingVisual ? 6 : 8
    readonly property real verticalPadding: hasLeadingVisual ? 5 : 7

    implicitHeight: Math.max(40, content.implicitHeight + 2 * verticalPadding)
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: detail
    Accessible.selected: isSelected

    Rectangle {
        objectName: "rowHighlight"
        anchors.fill: parent
        radius: 7
        visible: root.isHighlighted
        color: root.isSelected ? root.theme.selectedFill : root.theme.hoverFill
    }

    Row {
        id: content
        x: root.leadingPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            visible: root.hasLeadingVisual
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            radius: 6
            color: root.theme.chipFill

            AgentLogo {
                visible: root.agent !== ""
                anchors.centerIn: parent
                agent: root.agent
                size: 16
                theme: root.theme
            }
            SymbolIcon {
                visible: root.agent === "" && root.icon !== ""
                anchors.centerIn: parent
                width: 14
                height: 14
                name: visible ? root.icon : ""
                lineWidth: 2.5
                color: root.isHighlighted || root.isSelected ? root.theme.textPrimary : root.theme.textSecondary
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - root.leadingPadding - 8 - (root.hasLeadingVisual ? 38 : 0)
                   - (badgeCapsule.visible ? badgeCapsule.width + 10 : 0) - 26
            spacing: 2

            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12.5)
                font.weight: root.isSelected ? Font.DemiBold : Font.Medium
            }
            Text {
                visible: root.detail !== ""
                width: parent.width
                text: root.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(11)
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            id: badgeCapsule
            visible: root.badge !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 13
            height: 17
            radius: height / 2
            color: root.theme.chipFill

            Text {
                id: badgeText
                anchors.centerIn: parent
                text: root.badge
                textFormat: Text.PlainText
                color: root.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(9.5)
                font.weight: Font.DemiBold
            }
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16

            SymbolIcon {
                visible: root.isSelected
                anchors.centerIn: parent
                width: 15
                height: 15
                name: visible ? "checkmark.circle.fill" : ""
                lineWidth: 2.5
                color: root.theme.textPrimary
            }
        }
    }

    ClickablePointer {
        id: pointer
        clickable: true
        host: ClickablePointer.NonKeyPanel
        hovered: area.containsMouse
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: pointer.cursorShape
        onEntered: root.hovered()
        onClicked: root.picked()
    }
}
