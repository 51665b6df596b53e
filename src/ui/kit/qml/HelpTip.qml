import QtQuick
import QtQuick.Controls.Basic as Controls
import Qv.Kit

// A control's help text as a tooltip in the palette's colours, shown after the usual delay
// while `shown` (the pointer is over the control) and the control can be reached: a control
// disabled from above (an overlay shown over it) keeps its hover state, since no pointer
// event tells it otherwise, so its tip would linger over the overlay. Every ancestor is
// asked, because a MouseArea's own `enabled` hides the state it inherits.
Controls.ToolTip {
    id: tip
    property ThemePalette theme: Theme.palette
    property bool shown: false
    // Opens below the control rather than above it, for rows stacked under a heading the tip
    // must not cover.
    property bool below: false

    visible: shown && text !== "" && reachable()

    function reachable() {
        for (let item = tip.parent; item; item = item.parent) {
            if (!item.enabled || !item.visible)
                return false
        }
        return true
    }
    y: below ? (parent ? parent.height : 0) + 4 : -implicitHeight - 3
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
