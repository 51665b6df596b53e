import QtQuick
import Qv.Kit

// A small brain filled from the bottom to `level`.
Item {
    id: root
    property real level: 0
    property ThemePalette theme: Theme.palette
    implicitWidth: 14
    implicitHeight: 14
    Accessible.ignored: true

    SymbolIcon {
        anchors.fill: parent
        name: "brain"
        lineWidth: 2.4
        color: root.theme.textFaint
    }
    Item {
        objectName: "gaugeMask"
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * Math.max(0, Math.min(1, root.level))
        clip: true
        SymbolIcon {
            anchors.bottom: parent.bottom
            width: root.width
            height: root.height
            name: "brain.fill"
            lineWidth: 2.4
            color: root.theme.accent
        }
    }
}
