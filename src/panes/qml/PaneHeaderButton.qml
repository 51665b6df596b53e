import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The 22-point glyph button of pane headers: a faint glyph that lights up (primary, or the
// failure colour for a destructive button) on a rounded fill while hovered or pinned. With
// a screen anchor, the button is where that anchor's menu opens.
Item {
    id: root
    property string symbol
    property bool destructive: false
    property real glyphSize: 10
    // The glyph's weight: Font.DemiBold or Font.Bold.
    property int weight: Font.DemiBold
    property bool pinned: false
    property ScreenAnchor screenAnchor: null
    property string help
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    readonly property alias look: look
    signal clicked()

    implicitWidth: 22
    implicitHeight: 22

    PaneHeaderButtonLook {
        id: look
        theme: root.theme
        destructive: root.destructive
        hovering: area.containsMouse
        pinned: root.pinned
    }

    ScreenAnchorReader {
        anchors.fill: parent
        anchor: root.screenAnchor
    }

    Rectangle {
        objectName: "buttonFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: look.fill
        Behavior on color { enabled: !Kit.Theme.reduceMotion; ColorAnimation { duration: 100; easing.type: Easing.OutQuad } }
    }
    Kit.SymbolIcon {
        objectName: "buttonGlyph"
        anchors.centerIn: parent
        // The icon set's glyphs fill about five sixths of their box; this matches the
        // system font's glyph of that point size.
        width: Math.round(root.glyphSize * 1.2)
        height: width
        name: root.symbol
        color: look.glyph
        lineWidth: root.weight >= Font.Bold ? 2.9 : 2.5
        Behavior on color { enabled: !Kit.Theme.reduceMotion; ColorAnimation { duration: 100; easing.type: Easing.OutQuad } }
    }
    Kit.RoundedHitArea {
        id: area
        objectName: "buttonArea"
        anchors.fill: parent
        radius: 6
        onClicked: root.clicked()
    }
    // Under the button, inside its pane, like the header's own tip.
    Kit.HelpTip {
        objectName: "buttonTip"
        below: true
        theme: root.theme
        text: root.help
        shown: area.containsMouse && root.help !== ""
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.help
    Accessible.onPressAction: root.clicked()
}
