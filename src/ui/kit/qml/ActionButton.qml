import QtQuick
import QtQuick.Layouts
import Qv.Kit

// The pill-shaped text button: filled primary or outlined secondary, in three sizes.
// Every colour and metric comes from PillButtonStyle; this file only lays them out.
Item {
    id: root

    property int kind: PillButtonStyle.Primary
    property int size: PillButtonStyle.Regular
    // Stretch to the width offered instead of hugging the label.
    property bool fullWidth: false
    // Hover imposed by a parent that tracks the pointer itself; undefined to track our own.
    property var hovering: undefined
    property string title
    property string icon
    // A label of one's own in place of title and icon; it draws with labelColor and
    // labelFont and gets the side padding around it like the standard one.
    property Component label: null
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow

    readonly property alias pressed: area.pressed
    readonly property alias style: look
    readonly property color labelColor: look.textColor
    readonly property font labelFont: look.font
    signal clicked()

    implicitWidth: root.label ? customLabel.implicitWidth + 2 * look.sidePadding : standardLabel.implicitWidth
    implicitHeight: look.height
    Layout.fillWidth: fullWidth
    Layout.preferredWidth: implicitWidth
    Layout.maximumWidth: fullWidth ? Number.POSITIVE_INFINITY : implicitWidth
    Layout.preferredHeight: look.height

    // Only a change of press animates; hover takes effect at once.
    property real pressAmount: area.pressed ? 1 : 0
    Behavior on pressAmount {
        NumberAnimation { duration: look.pressDuration; easing: look.pressEasing }
    }

    PillButtonStyle {
        id: look
        kind: root.kind
        size: root.size
        theme: root.theme
        fullWidth: root.fullWidth
        hovering: root.hovering
        pointerInside: area.containsMouse
        enabled: root.enabled
        pressAmount: root.pressAmount
    }

    ClickablePointer {
        id: pointer
        objectName: "clickablePointer"
        clickable: true
        enabled: root.enabled
        host: root.pointerHost
        hovered: area.containsMouse
    }

    Rectangle {
        id: pill
        objectName: "pill"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: look.height
        radius: look.radius
        color: look.fillColor
        border.color: look.borderColor
        border.width: look.borderWidth
        opacity: look.opacity
        scale: look.scale
        antialiasing: true
        // Fade the pill as one picture, so the label does not show the fill through it.
        layer.enabled: look.opacity < 1

        ActionButtonLabel {
            id: standardLabel
            objectName: "label"
            visible: !root.label
            anchors.centerIn: parent
            title: root.title
            icon: root.icon
            sidePadding: look.sidePadding
            color: root.labelColor
            symbolSize: look.fontSize * 1.15
            font: root.labelFont
        }
        Loader {
            id: customLabel
            active: !!root.label
            sourceComponent: root.label
            anchors.centerIn: parent
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: pointer.cursorShape
        onClicked: root.clicked()
    }
}
