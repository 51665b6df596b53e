import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Chat as Chat
import Qv.AgentChats

// One chat of an agent's list: where it may write and its state on the first line, its title
// on the second. A click selects it, a secondary click opens its menu. Only a running row
// keeps a clock: its dot pulses and its counter redraws each second from the turn's start.
Item {
    id: root
    property string title
    property string places
    property bool hasRoutine: false
    // "idle", "running", "waiting" or "error".
    property string status: "idle"
    property string age
    property date startedAt
    property bool hasStart: false
    property bool isSelected: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    signal selectRequested()
    signal menuRequested(point windowPoint)

    implicitHeight: column.implicitHeight + 16
    implicitWidth: 212

    Rectangle {
        objectName: "rowFill"
        anchors.fill: parent
        radius: 7
        antialiasing: true
        color: root.isSelected ? root.theme.selectedFill : root.hovering ? root.theme.hoverFill : "transparent"
        Behavior on color { ColorAnimation { duration: 180 } }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Kit.SymbolIcon {
                objectName: "routineMark"
                visible: root.hasRoutine
                Layout.preferredWidth: 9
                Layout.preferredHeight: 9
                name: "clock.arrow.circlepath"
                color: root.theme.textFaint
                lineWidth: 2.5
                Accessible.name: "Scheduled run"
            }
            Text {
                objectName: "placesLabel"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: root.places
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
                font.weight: Font.Medium
            }
            Item { Layout.minimumWidth: 4 }
            Loader {
                objectName: "statusMark"
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: root.status === "running" ? runningMark
                               : root.status === "waiting" ? waitingMark
                               : root.status === "error" ? failedMark : idleMark
            }
        }
        Text {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.isSelected ? root.theme.textPrimary : root.theme.textSecondary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12.5)
            font.weight: root.isSelected ? Font.DemiBold : Font.Medium
        }
    }

    Component {
        id: idleMark
        Kit.TabularText {
            objectName: "ageLabel"
            text: root.age
            color: root.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(10.5)
        }
    }
    Component {
        id: runningMark
        Row {
            objectName: "runningMark"
            spacing: 4
            Chat.TranscriptClock { id: pulseClock }
            ElapsedCounter {
                id: counter
                running: true
                startedAt: root.hasStart ? root.startedAt : new Date(NaN)
            }
            Chat.PulseDot {
                anchors.verticalCenter: parent.verticalCenter
                clock: pulseClock
                delay: 0
                size: 5
                color: root.theme.statusRunning
            }
            Kit.TabularText {
                objectName: "elapsedText"
                anchors.verticalCenter: parent.verticalCenter
                text: counter.text
                color: root.theme.statusRunning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
                font.weight: Font.Medium
            }
        }
    }
    Component {
        id: waitingMark
        Row {
            objectName: "waitingMark"
            spacing: 4
            Rectangle {
                objectName: "waitingDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 5
                height: 5
                radius: 2.5
                color: root.theme.warning
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Needs you"
                textFormat: Text.PlainText
                color: root.theme.warning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
                font.weight: Font.Medium
            }
        }
    }
    Component {
        id: failedMark
        Text {
            objectName: "failedMark"
            text: "Failed"
            textFormat: Text.PlainText
            color: root.theme.statusFailed
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(10.5)
            font.weight: Font.Medium
        }
    }

    Kit.RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 7
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton)
                root.menuRequested(root.mapToItem(null, mouse.x, mouse.y))
            else
                root.selectRequested()
        }
    }
    Kit.HelpTip {
        text: root.title
        theme: root.theme
        shown: area.containsMouse
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.onPressAction: root.selectRequested()
}
