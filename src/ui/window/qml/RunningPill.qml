import QtQuick
import Qv.Kit as Kit

// The dashboard header's capsule: how many agents are working right now.
Rectangle {
    id: root
    objectName: "runningPill"
    property Kit.ThemePalette theme: Kit.Theme.palette
    property int count: 0

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: root.theme.chipFill
    antialiasing: true

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            objectName: "runningDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: root.count >= 1 ? root.theme.statusRunning : root.theme.textFaint
            antialiasing: true
        }
        Kit.TabularText {
            objectName: "runningText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.count + " running"
            color: root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(10.5)
            font.weight: Font.Medium
        }
    }
}
