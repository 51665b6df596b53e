import QtQuick
import Qv.Kit

// The thin rule between groups of footer pickers.
Item {
    id: root
    objectName: "pickerDivider"
    property ThemePalette theme: Theme.palette
    implicitWidth: 9
    implicitHeight: 16
    Accessible.ignored: true

    Rectangle {
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: 16
        color: root.theme.separator
    }
}
