import QtQuick
import Qv.Kit as Kit

// The bell of the title bar: filled while anything is unread or waiting, warning-coloured
// while an agent waits for the user, with the unread count in a badge at its corner. The
// looks come from the title bar's state; a press calls `clicked`.
Item {
    id: root
    objectName: "notificationBell"
    property int unreadCount: 0
    property int needsInputCount: 0
    property bool isPresented: false
    property string symbol: "bell"
    property string symbolRole: "textSecondary"
    property string summary: ""
    // The palette role behind the bell for a hover state; empty for none.
    property var backgroundRole: function(hovering) { return root.isPresented ? "chipFill" : hovering ? "hoverFill" : "" }
    property bool reduceMotion: Kit.Theme.reduceMotion
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool hovering: area.containsMouse
    signal clicked()

    implicitWidth: 24
    implicitHeight: 24

    readonly property int animationMs: root.reduceMotion ? 0 : 180

    Rectangle {
        objectName: "bellFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        readonly property string role: root.backgroundRole(root.hovering)
        color: role === "" ? "transparent" : root.theme[role]
    }
    Kit.SymbolIcon {
        objectName: "bellSymbol"
        anchors.centerIn: parent
        width: 12
        height: 12
        name: root.symbol
        color: root.theme[root.symbolRole]
        lineWidth: 2.25
        Behavior on color {
            enabled: !root.reduceMotion
            ColorAnimation { duration: root.animationMs; easing.type: Easing.OutQuad }
        }
    }
    Kit.RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 6
        onClicked: root.clicked()
    }
    Kit.HelpTip {
        text: "Notifications"
        theme: root.theme
        shown: area.containsMouse
    }

    Rectangle {
        id: badge
        objectName: "bellBadge"
        readonly property bool shown: root.unreadCount > 0
        readonly property bool pill: root.unreadCount > 9
        // Top-trailing corner, then 5 right and 5 up.
        x: parent.width - width + 5
        y: -5
        width: Math.max(13, count.implicitWidth + (pill ? 6 : 0))
        height: 13
        radius: height / 2
        antialiasing: true
        color: root.theme.accent
        opacity: shown ? 1 : 0
        scale: shown ? 1 : (root.reduceMotion ? 1 : 0.86)
        visible: opacity > 0
        Behavior on opacity { enabled: !root.reduceMotion; NumberAnimation { duration: root.animationMs; easing.type: Easing.OutQuad } }
        Behavior on scale { enabled: !root.reduceMotion; NumberAnimation { duration: root.animationMs; easing.type: Easing.OutQuad } }
        Accessible.ignored: true
        Text {
            id: count
            objectName: "bellBadgeText"
            anchors.centerIn: parent
            // In full: no cap, no abbreviation.
            text: String(Math.max(root.unreadCount, 1))
            textFormat: Text.PlainText
            color: "white"
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(8)
            font.weight: Font.Bold
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: "Notifications"
    Accessible.description: "Shows agent work that finished or needs you"
    Accessible.onPressAction: root.clicked()
    // The counts in words, what a screen reader's value of the bell reads.
    property string accessibilityValue: root.summary
}
