import QtQuick
import QtQuick.Window
import Qv.App
import Qv.Kit as Kit
import Qv.PaneArea as PaneArea
import Qv.Window as Win
import Qv.Sidebar as Sidebar
import Qv.Chat as Chat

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
    // Qt's own controls (the folder dialog, when the desktop offers no chooser of its own) in
    // the app's colours, the translucent fills laid over the background.
    palette.window: theme.background
    palette.windowText: theme.textPrimary
    palette.base: Qt.tint(theme.background, theme.blockFill)
    palette.alternateBase: Qt.tint(theme.background, theme.hoverFill)
    palette.text: theme.textPrimary
    palette.button: Qt.tint(theme.background, theme.chipFill)
    palette.buttonText: theme.textPrimary
    palette.light: Qt.tint(theme.background, theme.hoverFill)
    palette.midlight: Qt.tint(theme.background, theme.chipFill)
    palette.mid: Qt.tint(theme.background, theme.separator)
    palette.dark: Qt.tint(theme.background, theme.panelStroke)
    palette.highlight: theme.accent
    palette.highlightedText: "#FFFFFF"
    palette.placeholderText: theme.textFaint
    palette.link: theme.accent
    palette.toolTipBase: theme.background
    palette.toolTipText: theme.textPrimary

    // Closing the window is quitting: unsaved documents in any pane are named first, and the
    // close waits for the answer. A confirmed quit closes again and is let through.
    onClosing: (close) => { close.accepted = AppShell.quitConfirmation.requestQuit() }
    Connections {
        target: AppShell.quitConfirmation
        function onQuitApproved() { window.close() }
    }

    ZoomContainer {
        id: zoomContainer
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

        PaneArea.CloseConfirmationDialog {
            objectName: "quitDialog"
            anchors.fill: parent
            confirmation: AppShell.quitConfirmation
            theme: window.theme
        }
    }

    // Over the whole window, the panes behind it still running.
    Win.SignInSheet {
        objectName: "signInSheet"
        anchors.fill: parent
        sheet: AppShell.signInSheet
        theme: window.theme
    }

    // Saving a copy of media in an answer, its failure, and addresses that ask before they
    // open: one set for the window, shared by every chat view in it.
    Chat.ChatMediaDialogs {
        objectName: "chatMediaDialogs"
        anchors.fill: parent
        theme: window.theme
    }

    // Made for each request, so the dialog opens in the appearance the window has then.
    Loader {
        active: AppShell.folderChooser !== null && AppShell.folderChooser.open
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
        placesWindow: true
        theme: window.theme
        contentZoom: zoomContainer.animatedZoom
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
