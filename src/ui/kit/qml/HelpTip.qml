import QtQuick
import QtQuick.Controls.Basic as Controls
import Qv.Kit

// A control's help text as a tooltip in the palette's colours, shown after the usual delay
// while `shown` (the pointer is over the control).
Controls.ToolTip {
    id: tip
    property ThemePalette theme: Theme.palette
    property bool shown: false

    visible: shown && text !== ""
    delay: 600
    padding: 6
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        color: tip.theme.textPrimary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
    }
    background: Rectangle {
        radius: 5
        color: tip.theme.paneSurfaceFill
        border.width: 1
        border.color: tip.theme.panelStroke
    }
}
