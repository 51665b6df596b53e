import QtQuick
import Qv.Kit

// A count on a small capsule in a rail row: `live` in the accent, `quiet` in the secondary
// text colour. The number is written as it is; a change of it rolls the new number up from
// below in a short transition. At least 16 wide, the text's height plus 3 high.
Item {
    id: root
    property double count: 0
    property int tone: RailCountBadgeStyle.Live
    property ThemePalette theme: Theme.palette
    readonly property alias style: style

    implicitWidth: Math.max(style.minimumWidth, current.implicitWidth)
    implicitHeight: current.implicitHeight + 2 * style.verticalPadding

    RailCountBadgeStyle {
        id: style
        count: root.count
        tone: root.tone
        theme: root.theme
    }

    Rectangle {
        objectName: "badgeCapsule"
        anchors.fill: parent
        radius: height / 2
        color: style.fillColor
        antialiasing: true
        // The rolling numbers stay inside the capsule.
        clip: true

        TabularText {
            id: outgoing
            objectName: "badgeOutgoing"
            anchors.horizontalCenter: parent.horizontalCenter
            y: (parent.height - height) / 2
            opacity: 0
            color: style.textColor
            font: style.font
        }
        TabularText {
            id: current
            objectName: "badgeText"
            anchors.horizontalCenter: parent.horizontalCenter
            y: (parent.height - height) / 2
            text: style.text
            color: style.textColor
            font: style.font
        }
    }

    // The number on show, which rolls away when the count changes.
    property string shownText
    Component.onCompleted: shownText = style.text
    Connections {
        target: style
        function onChanged() {
            if (style.text === root.shownText)
                return
            outgoing.text = root.shownText
            root.shownText = style.text
            roll.restart()
        }
    }

    ParallelAnimation {
        id: roll
        readonly property real shift: root.height / 2
        readonly property real rest: (root.height - current.height) / 2
        NumberAnimation { target: current; property: "y"; from: roll.rest + roll.shift; to: roll.rest; duration: 180; easing.type: Easing.OutCubic }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 180 }
        NumberAnimation { target: outgoing; property: "y"; from: roll.rest; to: roll.rest - roll.shift; duration: 180; easing.type: Easing.OutCubic }
        NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: 180 }
    }
}
