import QtQuick
import QtQuick.Layouts
import Qv.Kit

// One choice of a small set (a memory budget, say): a label and an optional note on a
// rounded chip 40 high that takes the width it is offered. The caller decides which chip is
// selected; the chip only runs its action. Anywhere inside the rounded chip is a click.
Item {
    id: root
    property string label
    property bool isSelected: false
    // No note (empty) shows the label alone.
    property string note
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property bool hovering: area.containsMouse
    readonly property alias look: look
    signal clicked()

    Layout.fillWidth: true
    implicitWidth: Math.max(labelText.implicitWidth, noteText.implicitWidth) + 2 * 8
    implicitHeight: 40

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.description: root.note
    Accessible.selected: root.isSelected
    Accessible.onPressAction: if (root.enabled) root.clicked()

    SelectionLook {
        id: look
        kind: SelectionLook.BudgetChip
        theme: root.theme
        selected: root.isSelected
        hovering: root.hovering
    }

    Rectangle {
        objectName: "chipShape"
        anchors.fill: parent
        radius: 8
        color: look.fillColor
        border.width: look.borderWidth
        border.color: look.borderColor
        antialiasing: true
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 8
        enabled: root.enabled
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    Column {
        anchors.centerIn: parent
        spacing: 1
        // A disabled chip fades its texts, as a plain button does.
        opacity: root.enabled ? 1 : 0.45
        TabularText {
            id: labelText
            objectName: "chipLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(12)
            font.weight: look.labelWeight
        }
        Text {
            id: noteText
            objectName: "chipNote"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.note !== ""
            width: Math.min(implicitWidth, root.width - 2 * 8)
            text: root.note
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.theme.textFaint
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(9.5)
        }
    }
}
