import QtQuick

// Placeholder root of the window content until the main window is built: the title area
// (the window is frameless, so it draws its own) and an empty surface.
Item {
    id: root

    required property Window window
    property bool darkAppearance: true

    readonly property color surface: darkAppearance ? "#0A0A0A" : "#F7F7F5"
    readonly property color bar: darkAppearance ? "#141414" : "#ECECEA"
    readonly property color ink: darkAppearance ? "#E8E8E6" : "#1A1A1A"
    readonly property color faint: darkAppearance ? "#6B6B69" : "#8A8A88"

    Rectangle {
        anchors.fill: parent
        color: root.surface
    }

    Rectangle {
        id: titleBar
        objectName: "titleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 38
        color: root.bar

        DragHandler {
            target: null
            onActiveChanged: if (active) root.window.startSystemMove()
        }
        TapHandler {
            onDoubleTapped: root.window.visibility === Window.Maximized ? root.window.showNormal() : root.window.showMaximized()
        }

        Row {
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
            spacing: 8
            Repeater {
                model: [
                    { name: "close", color: "#FF5F57", act: function() { root.window.close() } },
                    { name: "minimise", color: "#FEBC2E", act: function() { root.window.showMinimized() } },
                    { name: "zoom", color: "#28C840", act: function() {
                        root.window.visibility === Window.Maximized ? root.window.showNormal() : root.window.showMaximized() } }
                ]
                delegate: Rectangle {
                    required property var modelData
                    objectName: "windowButton-" + modelData.name
                    width: 12; height: 12; radius: 6
                    color: modelData.color
                    TapHandler { onTapped: parent.modelData.act() }
                }
            }
        }

        Text {
            anchors.centerIn: parent
            text: root.window.title
            color: root.ink
            font.family: "Inter"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    Text {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: titleBar.height / 2
        text: root.window.title
        color: root.faint
        font.family: "Inter"
        font.pixelSize: 22
    }
}
