import QtQuick
import QtQuick.Controls.Basic as Controls
import Qv.Kit

// A control's help text as a tooltip in the palette's colours, beside the control it is
// declared in, shown after the usual delay while `shown` (the pointer is over the control).
// When it may show is the tracker's: never during a pane drag or while a menu is open, and
// not again, once sent away, until the pointer has left the control and come back.
Controls.ToolTip {
    id: tip
    property ThemePalette theme: Theme.palette
    property bool shown: false
    // Opens below the control rather than above it, for rows stacked under a heading the tip
    // must not cover.
    property bool below: false
    readonly property HelpTipTracker tracker: HelpTipTracker {
        control: tip.parent
        wanted: tip.shown && tip.text !== ""
    }

    visible: tracker.open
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
