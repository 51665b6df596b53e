import QtQuick
import Qv.Kit
import Qv.Chat

// Below the transcript while the agent works: three stepping dots and how long the turn has
// run, counted from its start and redrawn on each whole second of it; "Working…" when the
// start is unknown.
Item {
    id: root
    objectName: "workingRow"
    required property TranscriptClock clock
    // Invalid when the start is unknown.
    property date startedAt: new Date(NaN)
    property ThemePalette theme: Theme.palette

    readonly property bool hasStart: !isNaN(startedAt.getTime())
    // The moment the caption was last drawn; the second timer moves it.
    property date captionNow: clock ? clock.current() : new Date()
    readonly property string caption: ChatRowText.workingCaption(startedAt, captionNow)

    implicitWidth: 6 + row.implicitWidth
    implicitHeight: 2 + row.implicitHeight

    Timer {
        running: root.hasStart && root.clock !== null && root.clock.running
        repeat: true
        interval: root.clock ? root.clock.msUntilNextSecond(root.startedAt, root.captionNow) : 1000
        onTriggered: root.captionNow = root.clock.current()
    }
    Connections {
        target: root.clock
        enabled: root.clock !== null && !root.clock.running
        function onNowChanged() { root.captionNow = root.clock.now }
    }

    Row {
        id: row
        x: 6
        y: 2
        spacing: 8
        Row {
            spacing: 3
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: 3
                PulseDot {
                    required property int index
                    objectName: "workingDot" + index
                    clock: root.clock
                    delay: index * 0.2
                    color: root.theme.textFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        TabularText {
            objectName: "workingCaption"
            text: root.caption
            color: root.theme.textSecondary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
