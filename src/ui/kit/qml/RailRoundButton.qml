import QtQuick
import Qv.Kit

// The small round button of the rail's rows (RailIconButton, RailAddButton): a bold symbol
// on a 17-point circle, its help text as tooltip. No hover look of its own; a press only
// fades the symbol, as a plain button does.
Item {
    id: root
    property string symbol
    property string help
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property alias toolTip: tip
    readonly property bool pressed: area.pressed
    // The row under it loses the pointer to it: rows that show it on hover read this too.
    readonly property bool containsPointer: area.containsMouse
    signal clicked()

    implicitWidth: 17
    implicitHeight: 17

    Rectangle {
        objectName: "buttonCircle"
        anchors.fill: parent
        radius: width / 2
        color: root.theme.chipFill
        antialiasing: true
    }
    SymbolIcon {
        objectName: "buttonSymbol"
        anchors.centerIn: parent
        width: 10
        height: 10
        name: root.symbol
        color: root.theme.textSecondary
        // Bold: the set's 2-unit strokes drawn heavier.
        lineWidth: 3
        opacity: area.pressed ? 0.55 : 1
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: Math.min(width, height) / 2
        enabled: root.enabled
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }

    HelpTip {
        id: tip
        objectName: "helpTip"
        text: root.help
        theme: root.theme
        shown: area.containsMouse
    }
}
