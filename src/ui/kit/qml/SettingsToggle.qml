import QtQuick
import Qv.Kit

// A small switch at the trailing edge of the settings control column. Its label is not
// drawn; it names the switch for accessibility.
//
// `isOn` is the caller's value. A click emits toggled(value) for the caller to store; when
// the caller's binding has not followed by then (nothing stores it), the switch flips the
// value itself, so a toggle bound to a store keeps its binding and a plain one still works.
Item {
    id: root
    property string label
    property bool isOn: false
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    // Set when the caller's value is the only truth (a store that may refuse the change):
    // the switch then never flips itself, so a refused change leaves it where it was.
    property bool followsCaller: false
    signal toggled(bool value)

    function toggle() {
        if (!root.enabled)
            return
        const wanted = !root.isOn
        root.toggled(wanted)
        if (!root.followsCaller && root.isOn !== wanted)
            root.isOn = wanted
    }

    implicitWidth: 104
    implicitHeight: track.height

    activeFocusOnTab: true
    Keys.onSpacePressed: root.toggle()
    Accessible.role: Accessible.CheckBox
    Accessible.name: root.label
    Accessible.checkable: true
    Accessible.checked: root.isOn
    Accessible.onToggleAction: root.toggle()
    Accessible.onPressAction: root.toggle()

    SelectionLook {
        id: look
        kind: SelectionLook.Switch
        theme: root.theme
        selected: root.isOn
    }

    Rectangle {
        id: track
        objectName: "toggleTrack"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 18
        radius: height / 2
        color: look.fillColor
        border.width: look.borderWidth
        border.color: look.borderColor
        opacity: root.enabled ? 1 : 0.45
        antialiasing: true

        Rectangle {
            id: knob
            objectName: "toggleKnob"
            width: 14
            height: 14
            radius: 7
            y: 2
            x: root.isOn ? track.width - width - 2 : 2
            // The knob is white on the accent as a primary button's text is.
            color: "white"
            border.width: 1
            border.color: root.theme.blockStroke
            antialiasing: true
            Behavior on x {
                NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
            }
        }

        RoundedHitArea {
            id: area
            anchors.fill: parent
            radius: track.radius
            enabled: root.enabled
            pointerHost: root.pointerHost
            onClicked: root.toggle()
        }
    }
}
