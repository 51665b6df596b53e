import QtQuick
import QtQuick.Window
import Qv.App
import Qv.Kit as Kit
import Qv.Window as Win
import Qv.Sidebar as Sidebar

Window {
    id: window
    objectName: "mainWindow"
    width: 1320
    height: 820
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    title: AppInfo.windowTitle
    readonly property Kit.ThemePalette theme: AppShell.rootView.darkAppearance ? Kit.Theme.dark : Kit.Theme.light
    color: theme.background

    ZoomContainer {
        anchors.fill: parent
        zoom: AppShell.zoom.zoom

        Win.RootView {
            anchors.fill: parent
            model: AppShell.rootView
            chrome: chrome.configurator
            title: window.title
            sidebar: AppShell.sidebar ? sidebarView : null
        }
        Component {
            id: sidebarView
            Sidebar.Sidebar {
                view: AppShell.sidebar
                theme: window.theme
            }
        }
    }

    Loader {
        active: AppShell.folderChooser !== null
        sourceComponent: Component {
            Sidebar.WorkspaceFolderDialog {
                chooser: AppShell.folderChooser
            }
        }
    }

    // Above the content and outside the zoom, as a system title bar's buttons would be.
    Win.WindowChrome {
        id: chrome
        anchors.fill: parent
        z: 100
        window: window
        theme: window.theme
        onMenuRequested: (button) => AppShell.openAppMenu(button)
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
