import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// A pane of a kind whose own cell is not built yet: its panel, a header with its title,
// and the kind's name in the middle. A click focuses it.
PanePanel {
    id: cell
    objectName: "placeholderPaneCell"
    property string kind
    property string title

    signal focusRequested()

    header: Item {
        height: 30
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: cell.theme.separator
        }
        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 20
            text: cell.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: cell.isFocused ? cell.theme.textPrimary : cell.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11.5)
        }
    }
    Item {
        anchors.fill: parent
        Text {
            anchors.centerIn: parent
            text: cell.kind
            textFormat: Text.PlainText
            color: cell.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: cell.focusRequested()
        }
    }
}
