import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Automation

// One routine: its name and switch, its agent and schedule, one status line, and while the
// pointer is over it the run, open-last-run and delete buttons. A secondary click opens the
// same actions as a menu. The row changes nothing itself; the page model acts on the store.
Item {
    id: root
    required property string key
    required property string name
    required property string detail
    required property string status
    required property bool statusIsWarning
    required property bool enabled
    required property string switchLabel
    required property string accessibleLabel
    required property string accessibleValue
    required property bool hasLastRun
    property var page: null
    property var menu: null
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property bool hovering: rowHover.hovered

    objectName: "routineRow"
    implicitHeight: content.implicitHeight + 22
    Accessible.role: Accessible.ListItem
    Accessible.name: root.accessibleLabel
    Accessible.description: root.accessibleValue

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        color: root.hovering ? root.theme.hoverFill : "transparent"
    }
    HoverHandler {
        id: rowHover
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => { if (root.menu) root.menu.open(root.key, point, window, root) }
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 14; rightMargin: 14; topMargin: 11 }
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "routineName"
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Kit.SettingsToggle {
                objectName: "routineSwitch"
                implicitWidth: 32
                label: root.switchLabel
                isOn: root.enabled
                // The store decides: a refused flip leaves the switch where the store is.
                followsCaller: true
                theme: root.theme
                onToggled: (value) => root.page.toggle(root.key, value)
            }
        }
        Text {
            objectName: "routineDetail"
            Layout.fillWidth: true
            text: root.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 22
            spacing: 10
            Text {
                objectName: "routineStatus"
                Layout.fillWidth: true
                text: root.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.statusIsWarning ? root.theme.warning : root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
            Row {
                objectName: "routineHoverButtons"
                visible: root.hovering
                spacing: 4
                Kit.ChromeButton {
                    objectName: "routineRunNow"
                    icon: "play.fill"
                    help: "Run now"
                    theme: root.theme
                    onClicked: root.page.runNow(root.key)
                }
                Kit.ChromeButton {
                    objectName: "routineOpenLast"
                    visible: root.hasLastRun
                    icon: "text.bubble"
                    help: "Open last run"
                    theme: root.theme
                    onClicked: root.page.openLastRun(root.key)
                }
                Kit.ChromeButton {
                    objectName: "routineDelete"
                    icon: "trash"
                    help: "Delete"
                    theme: root.theme
                    onClicked: root.page.askDelete(root.key)
                }
            }
        }
    }
}
