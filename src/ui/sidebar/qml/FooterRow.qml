import QtQuick
import Qv.Kit as Kit

// A clickable footer row: its title on the leading edge, its content (a badge, a pill) on
// the trailing edge, on the rail's row background with the hover fill and never the
// selected one. The help text is its tooltip.
Item {
    id: root
    property Kit.ThemePalette theme: Kit.Theme.palette
    property string title
    property string help
    default property alias content: trailing.data
    readonly property bool hovering: background.containsPointer
    signal clicked()

    implicitHeight: Math.max(label.implicitHeight, trailing.childrenRect.height) + 14

    Kit.RailRowBackground {
        id: background
        anchors.fill: parent
        theme: root.theme
        isSelected: false
        onClicked: root.clicked()
    }
    Text {
        id: label
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        textFormat: Text.PlainText
        text: root.title
        color: root.theme.textSecondary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(12.5)
    }
    Item {
        id: trailing
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: childrenRect.width
        height: childrenRect.height
    }
    Kit.HelpTip {
        text: root.help
        theme: root.theme
        shown: root.hovering
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: root.clicked()
}
