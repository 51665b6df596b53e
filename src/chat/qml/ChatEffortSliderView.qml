import QtQuick
import Qv.Kit
import Qv.Chat

// The stepped slider: rail, accent fill with its sweep, step dots and thumb on a 26-point
// track, and the edge and value labels below it. A press anywhere jumps to the nearest
// step and a drag walks step by step; each step commits at once.
ChatEffortSlider {
    id: root
    objectName: "effortSlider"
    property ThemePalette theme: Theme.palette
    readonly property bool animates: !Theme.reduceMotion

    implicitHeight: 50
    height: 50

    Accessible.role: Accessible.Slider
    Accessible.name: "Reasoning effort"
    Accessible.description: root.valueLabel
    Accessible.onIncreaseAction: root.increment()
    Accessible.onDecreaseAction: root.decrement()

    Item {
        id: track
        objectName: "effortTrack"
        width: root.width
        height: 26

        Rectangle {
            objectName: "effortRail"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 22
            radius: 11
            antialiasing: true
            color: root.theme.selectedFill
            border.width: 1
            border.color: root.theme.blockStroke
        }
        Rectangle {
            id: fill
            objectName: "effortFill"
            anchors.verticalCenter: parent.verticalCenter
            width: root.fillWidth
            height: 22
            radius: 11
            antialiasing: true
            color: root.theme.accent
            clip: true
            Behavior on width {
                enabled: root.animates
                SpringAnimation { spring: 4.4; damping: 0.5; epsilon: 0.25 }
            }
            ChargeSweep {
                objectName: "chargeSweep"
                visible: root.animates
                width: parent.width
                height: parent.height
                trigger: root.sweep
            }
        }
        Repeater {
            model: root.dots
            Rectangle {
                required property var modelData
                x: modelData.x - 2
                y: 11
                width: 4
                height: 4
                radius: 2
                color: modelData.onFill ? Qt.rgba(1, 1, 1, 0.55)
                                        : Qt.rgba(root.theme.textFaint.r, root.theme.textFaint.g,
                                                  root.theme.textFaint.b, root.theme.textFaint.a * 0.7)
            }
        }
        Item {
            id: thumb
            objectName: "effortThumb"
            x: root.thumbCenterX - 13
            width: 26
            height: 26
            scale: root.dragging && root.animates ? 1.08 : 1
            Behavior on x {
                enabled: root.animates
                SpringAnimation { spring: 4.4; damping: 0.5; epsilon: 0.25 }
            }
            Behavior on scale {
                enabled: root.animates
                SpringAnimation { spring: 6; damping: 0.55; epsilon: 0.005 }
            }
            Rectangle {
                // The shadow: deeper while dragged, stronger on the dark theme.
                x: 0
                y: root.dragging ? 3 : 2
                width: 26
                height: 26
                radius: 13
                color: "black"
                opacity: root.theme.isDark ? (root.dragging ? 0.42 : 0.30) : (root.dragging ? 0.24 : 0.16)
                scale: root.dragging ? 1.12 : 1.06
                antialiasing: true
            }
            Rectangle {
                anchors.fill: parent
                radius: 13
                antialiasing: true
                color: "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.1)
            }
        }
        MouseArea {
            objectName: "effortTrackArea"
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => root.press(mouse.x)
            onPositionChanged: (mouse) => { if (pressed) root.press(mouse.x) }
            onReleased: (mouse) => root.release(mouse.x)
            onCanceled: root.release(root.thumbCenterX)
        }
    }

    Item {
        objectName: "effortLabels"
        y: 34
        width: root.width
        height: 16

        Text {
            objectName: "effortFirstLabel"
            textFormat: Text.PlainText
            text: root.firstLabel
            opacity: root.firstLabelShown ? 1 : 0
            color: root.theme.textFaint
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10.5)
        }
        Text {
            objectName: "effortLastLabel"
            anchors.right: parent.right
            textFormat: Text.PlainText
            text: root.lastLabel
            opacity: root.lastLabelShown ? 1 : 0
            color: root.theme.textFaint
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10.5)
        }
        Text {
            id: value
            objectName: "effortValueLabel"
            x: root.valueLabelCenterX - width / 2
            anchors.verticalCenter: parent.top
            anchors.verticalCenterOffset: 8
            textFormat: Text.PlainText
            text: root.valueLabel
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10.5)
            font.weight: Font.DemiBold
            onImplicitWidthChanged: root.valueLabelWidth = implicitWidth
            Component.onCompleted: root.valueLabelWidth = implicitWidth
            Behavior on x {
                enabled: root.animates
                SpringAnimation { spring: 4.4; damping: 0.5; epsilon: 0.25 }
            }
        }
    }
}
