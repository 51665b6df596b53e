import QtQuick
import Qv.Kit
import Qv.Chat

// The reasoning effort trigger: the brain, the current level and a chevron (the brain alone
// when icon-only). A click opens the effort panel; the panel and the presenter close it.
ChatEffortPicker {
    id: root
    objectName: "effortPicker"

    theme: Theme.palette
    panel: Component { ChatEffortPanelView {} }
    implicitWidth: label.implicitWidth + leadingPadding + trailingPadding
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Slider
    Accessible.name: root.accessibilityName
    Accessible.description: root.label + ". " + "Press to adjust reasoning effort"
    Accessible.focusable: true
    Accessible.onPressAction: root.toggle()
    Accessible.onIncreaseAction: root.increment()
    Accessible.onDecreaseAction: root.decrement()
    activeFocusOnTab: true
    Keys.onSpacePressed: (event) => { event.accepted = !event.isAutoRepeat; if (event.accepted) root.toggle() }
    Keys.onReturnPressed: root.toggle()

    // Hover and the field's chip fill change at once; opening and closing ease over them.
    Rectangle {
        objectName: "effortFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.closedFillColor
        border.width: root.triggerStyle === ChatSelectTrigger.Field ? 1 : 0
        border.color: root.theme.blockStroke
    }
    Rectangle {
        objectName: "effortOpenFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.theme.selectedFill
        border.width: root.triggerStyle === ChatSelectTrigger.Field ? 1 : 0
        border.color: root.theme.blockStroke
        opacity: root.presented ? 1 : 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 140; easing.type: Easing.OutQuad }
        }
    }

    Row {
        id: label
        x: root.leadingPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.spacing

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            SymbolIcon {
                objectName: "effortSymbol"
                anchors.centerIn: parent
                width: 12
                height: 12
                name: "brain.fill"
                lineWidth: 2.5
                color: root.presented ? root.theme.accent : root.theme.textSecondary
                Behavior on color {
                    enabled: !Theme.reduceMotion
                    ColorAnimation { duration: 140; easing.type: Easing.OutQuad }
                }
            }
        }
        Text {
            objectName: "effortLabel"
            visible: !root.iconOnly
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            maximumLineCount: 1
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11.5)
            font.weight: root.triggerStyle === ChatSelectTrigger.Field ? Font.DemiBold : Font.Medium
        }
        SymbolIcon {
            objectName: "effortChevron"
            visible: !root.iconOnly
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            name: "chevron.up.chevron.down"
            lineWidth: 3
            color: root.presented ? root.theme.textSecondary : root.theme.textFaint
            Behavior on color {
                enabled: !Theme.reduceMotion
                ColorAnimation { duration: 140; easing.type: Easing.OutQuad }
            }
        }
    }

    Rectangle {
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
        shown: area.containsMouse && !root.presented
        delay: 800
    }
}
