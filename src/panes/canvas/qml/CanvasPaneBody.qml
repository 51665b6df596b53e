import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas

// The blank design surface of a canvas pane. A click anywhere in it focuses the pane while
// the pane is on screen.
Item {
    id: root
    objectName: "canvasPaneBody"
    property CanvasPaneModel model
    property bool isVisible: true
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal focusRequested()

    MouseArea {
        objectName: "canvasClickReporter"
        anchors.fill: parent
        enabled: root.isVisible
        onClicked: root.focusRequested()
    }
    Rectangle {
        anchors.fill: parent
        color: root.theme.background
    }
    Column {
        anchors.centerIn: parent
        spacing: 8
        Kit.SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
            name: "square.dashed"
            color: root.theme.textFaint
            lineWidth: 1.5
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Blank canvas"
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ask an agent to use Zelvar Canvas to design here."
            color: root.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(10.5)
        }
    }

    Accessible.role: Accessible.Pane
    Accessible.name: "Canvas"
    Accessible.description: root.model ? root.model.accessibleValue : ""
}
