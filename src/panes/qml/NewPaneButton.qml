import QtQuick
import Qv.Panes

// The plus of every pane header: opens the new-pane menu (pane kinds, agents, layout)
// under itself. Showing it starts the agent and simulator probes.
PaneHeaderButton {
    id: root
    property alias menu: menuButton.menu
    readonly property alias menuButton: menuButton

    symbol: "plus"
    glyphSize: 10.5
    weight: Font.Bold
    pinned: menuButton.open
    screenAnchor: menuButton.anchor
    help: menuButton.help
    onClicked: menuButton.openMenu()
    Component.onCompleted: menuButton.startProbes()

    NewPaneButtonModel {
        id: menuButton
        theme: root.theme
    }
}
