import QtQuick
import Qv.Kit

// The square icon button of the window's chrome and of many screens (the title bar's
// sidebar toggle is one): a 12-point symbol on a 24-point square with 6-point corners,
// filled while on, lightly filled under the pointer otherwise. The help text is its tooltip
// and its accessible name.
Item {
    id: root
    property string icon
    property bool isOn: false
    property string help
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property bool hovering: area.containsMouse
    readonly property alias toolTip: tip
    signal clicked()

    implicitWidth: 24
    implicitHeight: 24

    Rectangle {
        objectName: "chromeButtonFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.isOn ? root.theme.chipFill : root.hovering ? root.theme.hoverFill : "transparent"
    }
    SymbolIcon {
        objectName: "chromeButtonSymbol"
        anchors.centerIn: parent
        width: 12
        height: 12
        name: root.icon
        color: root.isOn ? root.theme.textPrimary : root.theme.textSecondary
        // Medium weight: a little heavier than the set's own 2 units.
        lineWidth: 2.25
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 6
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    HelpTip {
        id: tip
        text: root.help
        theme: root.theme
        shown: area.containsMouse
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.help
    Accessible.onPressAction: root.clicked()
}
