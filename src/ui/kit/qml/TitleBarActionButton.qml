import QtQuick
import Qv.Kit

// A labelled action of the title bar (Tidy): a symbol and a title at 11 points on a 24-point
// chip with 6-point corners, lighter under the pointer. While `isEnabled` is false it shows
// its help on hover but stays in its resting fill, draws its label faint and ignores presses.
Item {
    id: root
    property string icon
    property string title
    property string help
    property bool isEnabled: true
    property ThemePalette theme: Theme.palette
    property bool reduceMotion: Theme.reduceMotion
    property int pointerHost: ClickablePointer.KeyWindow
    // True only while the pointer is over the button and it was enabled when the pointer came.
    property bool hovering: false
    readonly property alias toolTip: tip
    signal clicked()

    implicitWidth: label.implicitWidth
    implicitHeight: 24

    Rectangle {
        objectName: "actionButtonFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.hovering ? root.theme.hoverFill : root.theme.chipFill
        Behavior on color {
            enabled: !root.reduceMotion
            ColorAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }
    ActionButtonLabel {
        id: label
        objectName: "actionButtonLabel"
        anchors.centerIn: parent
        title: root.title
        icon: root.icon
        sidePadding: 8
        symbolSize: 12
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
        font.weight: Font.Medium
        color: !root.isEnabled ? root.theme.textFaint : root.hovering ? root.theme.textPrimary : root.theme.textSecondary
        Behavior on color {
            enabled: !root.reduceMotion
            ColorAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 6
        clickable: root.isEnabled
        pointerHost: root.pointerHost
        onContainsMouseChanged: root.hovering = containsMouse && root.isEnabled
        onClicked: if (root.isEnabled) root.clicked()
    }
    HelpTip {
        id: tip
        text: root.help
        theme: root.theme
        shown: area.containsMouse
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.description: root.help
    Accessible.onPressAction: if (root.isEnabled) root.clicked()
}
