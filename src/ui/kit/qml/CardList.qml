import QtQuick
import QtQuick.Layouts
import Qv.Kit

// A card of rows: one rounded block holding a row per model entry, with hairline dividers
// between neighbouring rows inset from the leading edge (where the rows' text starts), so a
// row's icon tile stands clear of them.
Item {
    id: root
    property ThemePalette theme: Theme.palette
    property alias model: repeater.model
    property alias delegate: repeater.delegate
    property real dividerInset: 60
    // The flat colour the card sits on, painted into the cut corners.
    property color backdrop: theme.background
    readonly property alias count: repeater.count

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.theme.blockFill
        antialiasing: true
    }
    Column {
        id: stack
        width: root.width
        Repeater {
            id: repeater
        }
    }
    // One divider above every row but the first, laid over the rows.
    Repeater {
        model: repeater.count > 1 ? repeater.count - 1 : 0
        Rectangle {
            required property int index
            // Read again whenever the rows' layout moves (rows are made after the dividers).
            readonly property Item below: stack.implicitHeight >= 0 && repeater.count > index + 1 ? repeater.itemAt(index + 1) : null
            objectName: "cardDivider"
            visible: below !== null
            x: root.dividerInset
            y: below ? below.y - 0.5 : 0
            width: root.width - root.dividerInset
            height: 1
            color: root.theme.separator
        }
    }
    RoundedCornerCover {
        anchors.fill: parent
        radius: 10
        color: root.backdrop
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: root.theme.blockStroke
        antialiasing: true
    }
}
