import QtQuick
import QtQuick.Shapes
import Qv.Kit
import Qv.AutoPilot

// The Auto pill of a terminal pane header: a 20-point capsule whose symbol, label, count,
// colours and ring all come from its model. Faint while idle, glowing with a turning ring
// while Auto drives, its symbol pulsing while Auto decides.
Item {
    id: root
    objectName: "autoPilotPill"
    property alias model: pillModel
    property alias controller: pillModel.controller
    property alias agent: pillModel.agent
    property alias room: pillModel.room
    property alias open: pillModel.open
    property ThemePalette theme: Theme.palette
    property bool reduceMotion: Theme.reduceMotion
    signal clicked()

    visible: pillModel.shown
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: pillModel.tooltip
    Accessible.description: pillModel.accessibilityValue

    AutoPilotPillModel {
        id: pillModel
        dark: root.theme ? root.theme.isDark : true
    }

    // The glow of the live states.
    Rectangle {
        anchors.fill: capsule
        anchors.margins: -pillModel.shadowRadius / 2
        radius: height / 2
        color: "transparent"
        border.width: pillModel.shadowRadius
        border.color: pillModel.shadow
        opacity: 0.6
        visible: pillModel.shadowRadius > 0
    }

    Rectangle {
        id: capsule
        objectName: "pillCapsule"
        anchors.fill: parent
        radius: height / 2
        color: pillModel.fill
        border.width: pillModel.borderWidth
        border.color: pillModel.border
        antialiasing: true
    }

    Loader {
        anchors.fill: parent
        active: pillModel.ring
        sourceComponent: Shape {
            id: ring
            objectName: "pillRing"
            property real turn: 0
            readonly property var stops: Theme.brandGradientStops(1)
            // An SVG path of the capsule inset by `d`.
            function capsule(d) {
                const r = (height - 2 * d) / 2
                const left = d + r, right = width - d - r
                return "M " + left + " " + d + " L " + right + " " + d
                    + " A " + r + " " + r + " 0 0 1 " + right + " " + (height - d)
                    + " L " + left + " " + (height - d)
                    + " A " + r + " " + r + " 0 0 1 " + left + " " + d + " Z"
            }
            antialiasing: true
            // A 1.25-point ring: the capsule less its inset copy, filled with the gradient.
            ShapePath {
                strokeWidth: -1
                fillRule: ShapePath.OddEvenFill
                fillGradient: ConicalGradient {
                    centerX: ring.width / 2
                    centerY: ring.height / 2
                    angle: ring.turn * 360
                    // One cycle of the brand gradient.
                    GradientStop { position: ring.stops[0].position; color: ring.stops[0].color }
                    GradientStop { position: ring.stops[1].position; color: ring.stops[1].color }
                    GradientStop { position: ring.stops[2].position; color: ring.stops[2].color }
                    GradientStop { position: ring.stops[3].position; color: ring.stops[3].color }
                    GradientStop { position: ring.stops[4].position; color: ring.stops[4].color }
                }
                PathSvg { path: ring.capsule(0) + " " + ring.capsule(1.25) }
            }
            NumberAnimation on turn {
                from: 0; to: 1; duration: 7000; loops: Animation.Infinite
                // A hidden pane's pill turns no ring: every step would cost the window a frame.
                running: !root.reduceMotion && ring.visible
            }
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            id: symbol
            objectName: "pillSymbol"
            anchors.verticalCenter: parent.verticalCenter
            width: 9; height: 9
            name: pillModel.symbol
            color: pillModel.foreground
            lineWidth: 3
            SequentialAnimation on opacity {
                running: pillModel.pulses && !root.reduceMotion && symbol.visible
                loops: Animation.Infinite
                onRunningChanged: if (!running) symbol.opacity = 1
                NumberAnimation { to: 0.35; duration: 600; easing.type: Easing.InOutQuad }
                NumberAnimation { to: 1; duration: 600; easing.type: Easing.InOutQuad }
            }
        }
        Text {
            objectName: "pillLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: pillModel.label.length > 0
            text: pillModel.label
            textFormat: Text.PlainText
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(10)
            font.weight: Font.DemiBold
            color: pillModel.foreground
        }
        Text {
            objectName: "pillCount"
            anchors.verticalCenter: parent.verticalCenter
            visible: pillModel.count.length > 0
            text: pillModel.count
            textFormat: Text.PlainText
            font.pointSize: Theme.fontPointSize(9)
            font.bold: true
            font.family: Theme.monospaceFontFamily
            color: pillModel.countColor
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: pillModel.chevron
            width: 7; height: 7
            name: "chevron.down"
            color: pillModel.chevronColor
            lineWidth: 3
        }
    }

    RoundedHitArea {
        anchors.fill: parent
        radius: height / 2
        onClicked: root.clicked()
        onContainsMouseChanged: pillModel.hovering = containsMouse
    }

    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
}
