import QtQuick
import Qv.Kit

// The trigger of a select menu: the current choice on a compact button, borderless
// (Toolbar) or bordered (Field), with a chevron that turns up while the panel is open.
ChatSelectTrigger {
    id: root

    theme: Theme.palette
    implicitWidth: label.implicitWidth + leadingPadding + trailingPadding
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    opacity: enabled ? 1 : 0.55
    Accessible.role: Accessible.ComboBox
    Accessible.name: root.accessibleName
    Accessible.description: root.accessibleHint
    Accessible.focusable: true
    Accessible.onPressAction: root.toggle()
    // Reached with Tab and opened with Space or Return, as a button is.
    activeFocusOnTab: enabled
    Keys.onSpacePressed: (event) => { event.accepted = !event.isAutoRepeat; if (event.accepted) root.toggle() }
    Keys.onReturnPressed: root.toggle()
    Keys.onEnterPressed: root.toggle()

    Rectangle {
        objectName: "triggerFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.fillColor
        border.width: root.triggerStyle === ChatSelectTrigger.Field ? 1 : 0
        border.color: root.theme.blockStroke
        Behavior on color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }

    Row {
        id: label
        x: root.leadingPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.spacing

        Item {
            visible: root.agent !== "" || root.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16

            AgentLogo {
                visible: root.agent !== ""
                anchors.centerIn: parent
                agent: root.agent
                size: 13
                theme: root.theme
            }
            SymbolIcon {
                visible: root.agent === "" && root.icon !== ""
                anchors.centerIn: parent
                width: 12
                height: 12
                name: visible ? root.icon : ""
                lineWidth: 2.5
                color: root.enabled ? root.theme.textSecondary : root.theme.textFaint
            }
        }
        Text {
            objectName: "triggerTitle"
            visible: root.title !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            color: root.enabled ? root.theme.textPrimary : root.theme.textFaint
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11.5)
            font.weight: root.triggerStyle === ChatSelectTrigger.Field ? Font.DemiBold : Font.Medium
        }
        SymbolIcon {
            objectName: "triggerMark"
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            name: root.enabled ? "chevron.down" : "lock.fill"
            lineWidth: 3
            color: !root.enabled ? root.theme.textFaint : root.open ? root.theme.textSecondary : root.theme.textFaint
            rotation: root.open ? 180 : 0
            Behavior on rotation {
                enabled: !Theme.reduceMotion
                NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
            }
        }
    }

    // The keyboard focus ring.
    Rectangle {
        objectName: "triggerFocusRing"
        visible: root.activeFocus
        anchors.fill: parent
        anchors.margins: -2
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: root.theme.accent
        antialiasing: true
    }

    ClickablePointer {
        id: pointer
        clickable: true
        enabled: root.enabled
        hovered: area.containsMouse
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: pointer.cursorShape
        onContainsMouseChanged: root.hovering = containsMouse
        onClicked: root.toggle()
    }

    HelpTip {
        theme: root.theme
        text: root.help
        shown: area.containsMouse && !root.open
        delay: 800
    }
}
