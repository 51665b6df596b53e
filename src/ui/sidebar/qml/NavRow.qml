import QtQuick
import Qv.Kit as Kit

// One navigation row: the page's title, a live count badge from 1 up, the rail row
// background. Never dimmed: a page is either shown or not.
Item {
    id: root
    required property string destination
    required property string title
    required property string tooltip
    required property int badge
    required property bool isSelected
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal clicked()

    implicitHeight: background.implicitHeight
    implicitWidth: background.implicitWidth

    Kit.RailRowBackground {
        id: background
        objectName: "navRowBackground"
        anchors.fill: parent
        isSelected: root.isSelected
        isDimmed: false
        theme: root.theme
        implicitHeight: label.implicitHeight + 14
        implicitWidth: label.implicitWidth + badgeView.width + 20
        onClicked: root.clicked()

        Text {
            id: label
            objectName: "navRowTitle"
            anchors { left: parent.left; leftMargin: 8; right: badgeView.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
            textFormat: Text.PlainText
            text: root.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.isSelected ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            font.weight: root.isSelected ? Font.DemiBold : Font.Normal
        }
        Kit.RailCountBadge {
            id: badgeView
            objectName: "navRowBadge"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            visible: root.badge >= 1
            width: visible ? implicitWidth : 0
            count: root.badge
            tone: Kit.RailCountBadgeStyle.Live
            theme: root.theme
        }
    }
    Kit.HelpTip {
        text: root.tooltip
        theme: root.theme
        shown: background.containsPointer
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    // A button to the keyboard: Tab reaches it, Space or Return opens its page.
    objectName: "navRow-" + root.destination
    activeFocusOnTab: true
    Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Rectangle {
        objectName: "navRowFocusRing"
        visible: root.activeFocus
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: root.theme.accent
        antialiasing: true
    }
}
