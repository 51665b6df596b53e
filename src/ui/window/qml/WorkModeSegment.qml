import QtQuick
import Qv.Kit as Kit
import Qv.Window

// One segment of the work-mode toggle: its title at 12 points, semibold while selected, in
// a padded frame as wide as the semibold title, so the segment keeps its width whatever its
// state. Hovered and not selected it shows a light fill; the selection fill is the toggle's
// thumb. Pressed, it dims to 0.88 and, unless reduce motion is on, shrinks to 0.98.
Item {
    id: root
    property string title
    property string help
    property real segmentHeight: 24
    property bool selected: false
    property bool hovered: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    property bool reduceMotion: Kit.Theme.reduceMotion
    readonly property bool pressed: area.pressed
    readonly property alias toolTip: tip
    signal activated()
    signal pointerEntered()
    signal pointerLeft()

    implicitWidth: widest.implicitWidth + 20
    implicitHeight: segmentHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "segmentHover"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.theme.hoverFill
        opacity: root.hovered && !root.selected ? 1 : 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: AnimationCurves.workModeHoverDuration; easing: AnimationCurves.workModeHoverEasing }
        }
    }

    Item {
        id: label
        objectName: "segmentLabel"
        anchors.fill: parent
        scale: root.pressed && !root.reduceMotion ? 0.98 : 1
        opacity: root.pressed ? 0.88 : 1
        Behavior on scale {
            enabled: !root.reduceMotion
            NumberAnimation { duration: AnimationCurves.workModeHoverDuration; easing: AnimationCurves.workModeHoverEasing }
        }
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: AnimationCurves.workModeHoverDuration; easing: AnimationCurves.workModeHoverEasing }
        }

        // Holds the room of the heavier weight.
        Text {
            id: widest
            anchors.centerIn: parent
            visible: false
            text: root.title
            textFormat: Text.PlainText
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "segmentTitle"
            anchors.centerIn: parent
            text: root.title
            textFormat: Text.PlainText
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            font.weight: root.selected ? Font.DemiBold : Font.Medium
            color: root.selected || root.hovered ? root.theme.textPrimary : root.theme.textSecondary
        }
    }

    Kit.RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 6
        onClicked: root.activated()
        onContainsMouseChanged: containsMouse ? root.pointerEntered() : root.pointerLeft()
    }
    Kit.HelpTip {
        id: tip
        text: root.help
        theme: root.theme
        shown: area.containsMouse
    }

    Accessible.role: Accessible.RadioButton
    Accessible.name: root.title
    Accessible.checkable: true
    Accessible.checked: root.selected
    Accessible.selected: root.selected
    Accessible.onPressAction: root.activated()
}
