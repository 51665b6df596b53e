import QtQuick
import QtQuick.Layouts
import Qv.Kit

// The thin line between two settings rows, level with the rows' text and running to the
// box's trailing edge.
Item {
    id: root
    property ThemePalette theme: Theme.palette

    Layout.fillWidth: true
    implicitHeight: 1

    Rectangle {
        objectName: "ruleLine"
        x: 14
        width: Math.max(0, root.width - 14)
        height: 1
        color: root.theme.separator
    }
}
