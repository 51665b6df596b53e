import QtQuick
import Qv.Kit as Kit

// A card's status-and-action pill: "Preview" when the plugin cannot be connected here, else
// a capsule button whose look and click follow the connection (the card's model row says
// which). The connected pill lays "Disconnect" out hidden behind "Connected", so swapping
// the two under the pointer never changes its width.
Item {
    id: root
    objectName: "connectControl"
    // "preview", "connected", "connecting", "reconnect" or "connect".
    property string kind: "connect"
    property string title: "Connect"
    // "connect", "disconnect" or "none".
    property string action: "connect"
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    readonly property bool isPreview: root.kind === "preview"
    signal connectClicked()
    signal disconnectClicked()

    readonly property var hoverSpring: Kit.SpringMotion.parameters(0.14, 0.85)
    readonly property var pressSpring: Kit.SpringMotion.parameters(0.12, 0.85)

    implicitWidth: root.isPreview ? previewText.implicitWidth + 24 : labels.width + 24
    implicitHeight: 28

    Accessible.role: root.isPreview ? Accessible.StaticText : Accessible.Button
    Accessible.name: root.kind === "connected" && root.hovering ? "Disconnect" : root.title

    Rectangle {
        objectName: "previewPill"
        visible: root.isPreview
        anchors.fill: parent
        radius: height / 2
        color: root.theme.chipFill
        antialiasing: true
        Text {
            id: previewText
            anchors.centerIn: parent
            text: "Preview"
            color: root.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
            font.weight: Font.Medium
        }
    }

    Rectangle {
        id: pill
        objectName: "pill"
        visible: !root.isPreview
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: root.hovering ? root.theme.hoverFill : root.theme.chipFill
        property real pressAmount: area.pressed ? 1 : 0
        Behavior on pressAmount {
            enabled: !Kit.Theme.reduceMotion
            SpringAnimation {
                spring: root.pressSpring.spring
                damping: root.pressSpring.damping
                mass: root.pressSpring.mass
                epsilon: 0.01
            }
        }
        scale: 1 - 0.03 * pressAmount

        Item {
            id: labels
            anchors.centerIn: parent
            height: parent.height
            width: root.kind === "connected" ? Math.max(connectedRow.implicitWidth, disconnectText.implicitWidth)
                 : root.kind === "connecting" ? connectingRow.implicitWidth
                 : plainText.implicitWidth

            // Hover eases between "Connected" and "Disconnect".
            property real disconnectAmount: root.kind === "connected" && root.hovering ? 1 : 0
            Behavior on disconnectAmount {
                enabled: !Kit.Theme.reduceMotion
                SpringAnimation {
                    spring: root.hoverSpring.spring
                    damping: root.hoverSpring.damping
                    mass: root.hoverSpring.mass
                    epsilon: 0.01
                }
            }

            Row {
                id: connectedRow
                objectName: "connectedLabel"
                visible: root.kind === "connected"
                anchors.centerIn: parent
                spacing: 5
                opacity: 1 - labels.disconnectAmount
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 5
                    height: 5
                    radius: 2.5
                    color: root.theme.statusRunning
                }
                Text {
                    text: "Connected"
                    color: root.theme.textSecondary
                    font: plainText.font
                }
            }
            Text {
                id: disconnectText
                objectName: "disconnectLabel"
                visible: root.kind === "connected"
                anchors.centerIn: parent
                opacity: labels.disconnectAmount
                text: "Disconnect"
                color: root.theme.textPrimary
                font: plainText.font
            }
            Row {
                id: connectingRow
                objectName: "connectingLabel"
                visible: root.kind === "connecting"
                anchors.centerIn: parent
                spacing: 6
                Kit.ActivitySpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    dotSize: 2
                    color: root.theme.textSecondary
                    running: visible
                }
                Text {
                    text: "Cancel"
                    color: root.theme.textSecondary
                    font: plainText.font
                }
            }
            Text {
                id: plainText
                objectName: "plainLabel"
                visible: root.kind === "reconnect" || root.kind === "connect"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.title
                color: root.theme.accent
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                font.weight: Font.DemiBold
            }
        }
        // Pressing darkens the capsule a little.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: 0.05 * pill.pressAmount
            antialiasing: true
        }
    }

    Kit.ClickablePointer {
        id: pointer
        clickable: true
        enabled: !root.isPreview
        hovered: area.containsMouse
    }
    MouseArea {
        id: area
        objectName: "connectControlArea"
        anchors.fill: parent
        enabled: !root.isPreview
        hoverEnabled: true
        cursorShape: pointer.cursorShape
        onClicked: {
            if (root.action === "disconnect")
                root.disconnectClicked()
            else if (root.action === "connect")
                root.connectClicked()
        }
    }
    Kit.HelpTip {
        theme: root.theme
        text: "Disconnect"
        shown: root.kind === "connected" && root.hovering
    }
}
