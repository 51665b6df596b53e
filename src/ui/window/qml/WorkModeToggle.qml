import QtQuick
import Qv.Kit as Kit
import Qv.Window

// The segmented work-mode toggle (Agent, Code, Chat) over the title bar's centre. It shows
// `mode` and asks for another through `modeRequested`; the owner of the mode stores it and
// hands it back. One thumb slides to the selected segment; hover and press answer at once
// under reduce motion. Behaviour is WorkModeToggleState's; this file lays it out.
Item {
    id: root
    objectName: "workModeToggle"

    // The mode's raw value ("agent", "code", "chat").
    property string mode: "agent"
    property real segmentHeight: 24
    property real inset: 2
    property Kit.ThemePalette theme: Kit.Theme.palette
    property bool reduceMotion: Kit.Theme.reduceMotion
    readonly property alias model: toggleState
    signal modeRequested(string mode)

    implicitWidth: row.implicitWidth + 2 * inset
    implicitHeight: segmentHeight + 2 * inset
    width: implicitWidth
    height: implicitHeight

    WorkModeToggleState {
        id: toggleState
        mode: root.mode
        onModeRequested: (mode) => root.modeRequested(mode)
    }

    // The body: a rounded block with a 1-point border inside its edge.
    Rectangle {
        objectName: "toggleBackground"
        anchors.fill: parent
        radius: root.inset + 6
        color: root.theme.blockFill
        border.width: 1
        border.color: root.theme.blockStroke
        antialiasing: true
    }

    // The one selection background, moving between segments.
    Rectangle {
        id: thumb
        objectName: "toggleThumb"
        readonly property Item target: repeater.count === allModes.length && toggleState.selectedIndex >= 0
            ? repeater.itemAt(toggleState.selectedIndex) : null
        visible: target !== null
        x: target ? row.x + target.x : 0
        y: row.y
        width: target ? target.width : 0
        height: root.segmentHeight
        radius: 6
        color: root.theme.selectedFill
        antialiasing: true
        Behavior on x {
            enabled: !root.reduceMotion
            NumberAnimation { duration: AnimationCurves.workModeThumbDuration; easing: AnimationCurves.workModeThumbEasing }
        }
        Behavior on width {
            enabled: !root.reduceMotion
            NumberAnimation { duration: AnimationCurves.workModeThumbDuration; easing: AnimationCurves.workModeThumbEasing }
        }
    }
    readonly property var allModes: toggleState.segments

    Row {
        id: row
        x: root.inset
        y: root.inset
        spacing: 0
        Repeater {
            id: repeater
            model: toggleState.segments
            delegate: WorkModeSegment {
                required property var modelData
                required property int index
                title: modelData.title
                help: modelData.help
                objectName: "performance.mode." + modelData.raw
                segmentHeight: root.segmentHeight
                selected: toggleState.selectedIndex === index
                hovered: toggleState.hoveredIndex === index
                theme: root.theme
                reduceMotion: root.reduceMotion
                onActivated: toggleState.activate(index)
                onPointerEntered: toggleState.hoverEntered(index)
                onPointerLeft: toggleState.hoverLeft(index)
            }
        }
    }

    Accessible.role: Accessible.Slider
    Accessible.name: "Work mode"
    Accessible.description: toggleState.valueText
    Accessible.onIncreaseAction: toggleState.increment()
    Accessible.onDecreaseAction: toggleState.decrement()
}
