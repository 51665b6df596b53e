import QtQuick
import Qv.Panes

// A header button that opens a pane's own menu under itself, highlighted while it shows.
PaneHeaderButton {
    id: root
    property alias spec: menuButton.spec
    readonly property alias menuButton: menuButton

    glyphSize: 10.5
    weight: Font.DemiBold
    pinned: menuButton.open
    screenAnchor: menuButton.anchor
    onClicked: menuButton.openMenu()

    PaneMenuButtonModel {
        id: menuButton
        theme: root.theme
    }
}
