import QtQuick
import Qv.Kit as Kit
import Qv.Window

// The frameless window's chrome, above everything and outside the zoom: the close, minimise
// and zoom buttons where the desktop puts window buttons, the menu button beside them and
// the resize edges. Only these take the pointer; the rest passes through.
Item {
    id: root
    objectName: "windowChrome"
    // The QQuickWindow it sits in (the app's Window, or any other Quick window).
    required property QtObject window
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias configurator: configurator
    // The zoom the content beneath is drawn at, so the title bar keeps clear of the buttons.
    property alias contentZoom: configurator.contentZoom
    // Set on the app's main window: it opens fitted to the screen and keeps its frame.
    property alias placesWindow: configurator.placesWindow
    signal menuRequested(Item button)

    WindowChromeConfigurator {
        id: configurator
        window: root.window
    }

    ResizeEdges {
        anchors.fill: parent
        chrome: configurator
    }

    Item {
        id: buttons
        anchors.fill: parent
        visible: configurator.buttonsVisible
        // No hover handler may span this window-sized layer: it would take the hover from
        // every control beneath it. Each button tracks its own.

        Repeater {
            // By count, so a new layout moves the buttons instead of making new ones: the
            // keyboard focus stays on a button that zoomed the window.
            model: configurator.buttons.length
            delegate: Rectangle {
                id: button
                required property int index
                readonly property var modelData: configurator.buttons[index]
                objectName: "windowButton-" + modelData.name
                x: modelData.x
                y: modelData.y
                width: modelData.size
                height: modelData.size
                radius: width / 2
                antialiasing: true
                // A button to the keyboard and to screen readers too.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name === "close" ? "Close" : modelData.name === "minimize" ? "Minimize" : "Zoom"
                Accessible.focusable: true
                Accessible.onPressAction: configurator.activateButton(button.modelData.name)
                Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) configurator.activateButton(button.modelData.name) }
                Keys.onReturnPressed: configurator.activateButton(button.modelData.name)
                Keys.onEnterPressed: configurator.activateButton(button.modelData.name)
                Rectangle {
                    visible: button.activeFocus
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: root.theme.accent
                    antialiasing: true
                }
                readonly property color lit: modelData.name === "close" ? root.theme.statusFailed
                                            : modelData.name === "minimize" ? root.theme.warning
                                            : root.theme.statusRunning
                color: root.window.active || hover.hovered ? lit : root.theme.chipFill

                HoverHandler { id: hover }
                Kit.SymbolIcon {
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    visible: hover.hovered
                    name: button.modelData.name === "close" ? "xmark"
                        : button.modelData.name === "minimize" ? "minus" : "arrow.up.left.and.arrow.down.right"
                    color: "#4D000000"
                    lineWidth: 3
                }
                TapHandler {
                    onTapped: configurator.activateButton(button.modelData.name)
                }
            }
        }
    }

    // The application menu: the commands a Mac keeps in its menu bar. It stays in full screen,
    // where the window buttons go, so every command (and "Check for Updates…") is reachable.
    Rectangle {
        id: menuButton
        objectName: "appMenuButton"
        x: configurator.menuButtonX
        y: configurator.menuButtonY
        width: configurator.menuButtonSize
        height: configurator.menuButtonSize
        radius: 6
        color: menuHover.hovered || Kit.ContextMenuPresenter.showing ? root.theme.hoverFill : "transparent"
        HoverHandler { id: menuHover; cursorShape: Qt.PointingHandCursor }
        activeFocusOnTab: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: "Application Menu"
        Accessible.focusable: true
        Accessible.onPressAction: root.menuRequested(menuButton)
        Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) root.menuRequested(menuButton) }
        Keys.onReturnPressed: root.menuRequested(menuButton)
        Keys.onEnterPressed: root.menuRequested(menuButton)
        Rectangle {
            visible: menuButton.activeFocus
            anchors.fill: parent
            anchors.margins: -2
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: root.theme.accent
            antialiasing: true
        }
        Kit.SymbolIcon {
            anchors.centerIn: parent
            width: 14
            height: 14
            name: "line.3.horizontal"
            color: root.theme.textSecondary
        }
        TapHandler {
            onTapped: root.menuRequested(menuButton)
        }
    }
}
