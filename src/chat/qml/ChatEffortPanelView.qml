import QtQuick
import Qv.Kit
import Qv.Chat

// The floating effort panel: title, the current level's description and the brain gauge,
// over the stepped slider. It never closes itself.
ChatEffortPanel {
    id: root
    objectName: "effortPanel"
    property ThemePalette theme: Theme.palette
    readonly property ChatEffortSlider slider: slider
    // Set by the presenter: the panel grows from the corner nearest its trigger.
    property bool growsFromTop: true

    implicitWidth: 322
    implicitHeight: column.implicitHeight + 14 + 12
    Accessible.role: Accessible.Grouping
    Accessible.name: "Reasoning effort"

    ChatPanelChrome {
        id: chrome
        anchors.fill: parent
        theme: root.theme
        appeared: false
        growsFromTop: root.growsFromTop
        Component.onCompleted: appeared = true
        // Clicks on the card's own padding stop here.
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            x: 16
            y: 14
            width: 290
            spacing: 14

            Row {
                width: parent.width
                spacing: 12
                Column {
                    width: parent.width - 12 - gaugeBox.width
                    spacing: 3
                    Text {
                        text: "Reasoning effort"
                        color: root.theme.textPrimary
                        font.family: Theme.systemFontFamily
                        font.pointSize: Theme.fontPointSize(13.5)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "effortDescription"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: root.description
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: root.theme.textSecondary
                        font.family: Theme.systemFontFamily
                        font.pointSize: Theme.fontPointSize(10.5)
                    }
                }
                Rectangle {
                    id: gaugeBox
                    width: 24
                    height: 24
                    radius: 6
                    antialiasing: true
                    color: root.theme.chipFill
                    EffortGauge {
                        objectName: "effortGauge"
                        anchors.centerIn: parent
                        theme: root.theme
                        level: root.gaugeLevel
                        Behavior on level {
                            enabled: !Theme.reduceMotion
                            NumberAnimation { duration: 160; easing.type: Easing.OutQuad }
                        }
                    }
                }
            }
            ChatEffortSliderView {
                id: slider
                width: parent.width
                theme: root.theme
                labels: root.choiceLabels
                index: root.index
                onCommitted: (step) => root.commit(step)
            }
        }
    }
}
