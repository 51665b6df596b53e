import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// One skill the agent wrote: its tile, name, description (or the note that it has none),
// how often it fired, and its age, which reads "Open" under the pointer. The whole row opens
// the skill; a secondary click offers "Open" and "Show in Files".
Item {
    id: root
    required property string key
    required property string name
    required property string description
    required property bool descriptionIsEmpty
    required property string usesText
    // Why a delete of this skill did not go through; empty otherwise.
    required property string failure
    required property string age
    required property string tooltip
    required property string accessibleName
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    signal openRequested()
    signal menuRequested(point windowPoint, var window)

    objectName: "learnedSkillRow"
    implicitHeight: content.implicitHeight + 20

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        color: root.hovering ? root.theme.hoverFill : "transparent"
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignTop
            radius: 7
            color: root.theme.chipFill
            antialiasing: true
            Kit.SymbolIcon {
                anchors.centerIn: parent
                width: 14
                height: 14
                name: "doc.text"
                color: root.theme.textSecondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2
            Text {
                objectName: "skillName"
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12.5)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "skillDescription"
                Layout.fillWidth: true
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.descriptionIsEmpty ? root.theme.textFaint : root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
            }
            Text {
                objectName: "skillUses"
                visible: root.usesText.length > 0
                text: root.usesText
                textFormat: Text.PlainText
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
            }
            Text {
                objectName: "skillFailure"
                Layout.fillWidth: true
                visible: root.failure.length > 0
                text: root.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.warning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
            }
        }
        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: ageText.implicitHeight
            Layout.alignment: Qt.AlignTop
            Kit.TabularText {
                id: ageText
                objectName: "skillAge"
                anchors.right: parent.right
                text: root.hovering ? "Open" : root.age
                color: root.hovering ? root.theme.accent : root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10.5)
            }
        }
    }

    Kit.RoundedHitArea {
        id: area
        anchors.fill: parent
        onClicked: root.openRequested()
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => root.menuRequested(point, window)
    }
    Kit.HelpTip {
        text: root.tooltip
        theme: root.theme
        shown: area.containsMouse
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.openRequested()
}
