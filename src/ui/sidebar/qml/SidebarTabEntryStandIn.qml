import QtQuick
import Qv.Kit as Kit

// TEMPORARY: a plain one-line tab row with the inputs and signals of the real tab entry, so
// the list is wired the same way; it goes when the tab rows arrive. It shows the title and
// takes a click; it has no close button, menu or drag.
Item {
    id: root
    property QtObject sessionStore: null
    property string tabID
    property string workspacePath
    property bool isActive: false
    property bool isDimmed: false
    property bool canMoveUp: false
    property bool canMoveDown: false
    property bool reorderArmed: false
    property string reorderingTabID
    property string title
    property Kit.ThemePalette theme: Kit.Theme.palette

    signal selectRequested()
    signal moveRequested(int offset)
    signal renameRequested(string ownTitle)
    signal reorderStarted()
    signal reorderCommitted(string anchorTabID, string edge)
    signal reorderEnded()

    implicitHeight: background.implicitHeight

    Kit.RailRowBackground {
        id: background
        objectName: "tabEntryBackground"
        anchors { left: parent.left; leftMargin: 28; right: parent.right }
        implicitHeight: label.implicitHeight + 10
        implicitWidth: 0
        isSelected: root.isActive
        isDimmed: root.isDimmed
        theme: root.theme
        onClicked: root.selectRequested()
        Text {
            id: label
            objectName: "tabEntryTitle"
            anchors { left: parent.left; leftMargin: 8; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: root.isActive && !root.isDimmed ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            font.weight: root.isActive ? Font.DemiBold : Font.Normal
        }
    }
}
