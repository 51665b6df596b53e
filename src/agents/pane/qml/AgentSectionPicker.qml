import QtQuick
import Qv.Kit as Kit

// The agent screen's section switch: one segment per section on a rounded track, the count
// of the memory and skills segments beside their titles, the selection's highlight gliding
// from segment to segment on the header's spring. Every rule (counts, tooltips, labels,
// hover, clicks) is the segments model's; this file lays it out.
Item {
    id: root
    objectName: "agentSectionPicker"
    // An AgentSectionSegments.
    property var segments
    property real segmentHeight: 22
    property real inset: 2
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property real segmentRadius: 6
    readonly property var spring: Kit.SpringMotion.parameters(0.2, 0.85)

    implicitWidth: row.implicitWidth + 2 * inset
    implicitHeight: segmentHeight + 2 * inset
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.PageTabList
    Accessible.name: "Agent section"
    Accessible.description: segments ? segments.accessibleValue : ""

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: root.segmentRadius + root.inset
        color: root.theme.blockFill
        border.color: root.theme.blockStroke
        border.width: 1
        antialiasing: true
    }

    // The selection's highlight, one item that travels between the segments.
    Rectangle {
        id: thumb
        objectName: "thumb"
        readonly property Item target: row.selectedItem
        x: target ? row.x + target.x : 0
        y: root.inset
        width: target ? target.width : 0
        height: root.segmentHeight
        radius: root.segmentRadius
        color: root.theme.selectedFill
        antialiasing: true
        visible: target !== null
        Behavior on x {
            enabled: !Kit.Theme.reduceMotion
            SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
        }
        Behavior on width {
            enabled: !Kit.Theme.reduceMotion
            SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
        }
    }

    Row {
        id: row
        x: root.inset
        y: root.inset
        property Item selectedItem: null

        Repeater {
            model: root.segments
            delegate: Item {
                id: segment
                objectName: "sectionSegment"
                required property int index
                required property string raw
                required property string title
                required property string countText
                required property string tooltip
                required property string accessibleLabel
                required property bool selected
                required property bool hovered

                implicitWidth: widest.implicitWidth + (countLabel.visible ? countLabel.implicitWidth + 4 : 0) + 20
                width: implicitWidth
                height: root.segmentHeight

                onSelectedChanged: if (selected) row.selectedItem = segment
                Component.onCompleted: if (selected) row.selectedItem = segment

                Rectangle {
                    objectName: "segmentHover"
                    anchors.fill: parent
                    radius: root.segmentRadius
                    color: root.theme.hoverFill
                    visible: segment.hovered && !segment.selected
                    antialiasing: true
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    Item {
                        width: widest.implicitWidth
                        height: widest.implicitHeight
                        anchors.verticalCenter: parent.verticalCenter
                        // Holds the room of the semibold title, so no neighbour moves.
                        Text {
                            id: widest
                            opacity: 0
                            text: segment.title
                            textFormat: Text.PlainText
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11.5)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "segmentTitle"
                            anchors.centerIn: parent
                            text: segment.title
                            textFormat: Text.PlainText
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11.5)
                            font.weight: segment.selected ? Font.DemiBold : Font.Medium
                            color: segment.selected || segment.hovered ? root.theme.textPrimary : root.theme.textSecondary
                        }
                    }
                    Text {
                        id: countLabel
                        objectName: "segmentCount"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: segment.countText !== ""
                        text: segment.countText
                        textFormat: Text.PlainText
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(10)
                        font.weight: Font.DemiBold
                        color: root.theme.textFaint
                    }
                }
                Kit.RoundedHitArea {
                    id: area
                    anchors.fill: parent
                    radius: root.segmentRadius
                    onClicked: root.segments.click(segment.index)
                    onContainsMouseChanged: containsMouse ? root.segments.enter(segment.index)
                                                          : root.segments.leave(segment.index)
                }
                Kit.HelpTip {
                    text: segment.tooltip
                    theme: root.theme
                    shown: area.containsMouse
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: segment.accessibleLabel
                Accessible.selectable: true
                Accessible.selected: segment.selected
                Accessible.onPressAction: root.segments.click(segment.index)
            }
        }
    }
}
