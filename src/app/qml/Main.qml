import QtQuick
import QtQuick.Window
import Qv.App
import Qv.Window as Win

Window {
    id: window
    objectName: "mainWindow"
    width: 1320
    height: 820
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    title: AppInfo.windowTitle
    color: AppShell.delegate.darkAppearance ? "#0A0A0A" : "#F7F7F5"

    ZoomContainer {
        anchors.fill: parent
        zoom: AppShell.zoom.zoom

        Win.RootView {
            anchors.fill: parent
            window: window
            darkAppearance: AppShell.delegate.darkAppearance
        }
    }

    // The command groups, in order: New item, updates (no chord), zoom.
    Shortcut {
        sequence: AppShell.chordSequence("newItem")
        context: Qt.ApplicationShortcut
        enabled: AppShell.newItem.isEnabled
        onActivated: AppShell.newItemCommands.perform()
    }
    Shortcut {
        sequences: [AppShell.chordSequence("zoomIn"), AppShell.chordSequence("zoomInEquals")]
        context: Qt.ApplicationShortcut
        onActivated: AppShell.zoomCommands.zoomIn()
    }
    Shortcut {
        sequence: AppShell.chordSequence("zoomOut")
        context: Qt.ApplicationShortcut
        onActivated: AppShell.zoomCommands.zoomOut()
    }
    Shortcut {
        sequence: AppShell.chordSequence("actualSize")
        context: Qt.ApplicationShortcut
        onActivated: AppShell.zoomCommands.actualSize()
    }
}
