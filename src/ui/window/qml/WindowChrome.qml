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
            model: configurator.buttons
            delegate: Rectangle {
                id: button
                required property var modelData
                objectName: "windowButton-" + modelData.name
                x: modelData.x
                y: modelData.y
                width: modelData.size
                height: modelData.size
                radius: width / 2
                antialiasing: true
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

        // The application menu: the commands a Mac keeps in its menu bar.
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
}
