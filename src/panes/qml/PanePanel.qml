import QtQuick
import Qv.Kit as Kit
import Qv.Panes

// The frame of one pane: the header strip over the content, on the theme's pane surface,
// clipped to a rounded rectangle and outlined by the focus ring while it is the focused pane.
//
// A pane that is not on screen (`isVisible` false) stays in the tree but is fully
// transparent, takes no pointer or drag events, shows no ring, and switches off the drop
// targets inside it through PaneDropTargetsEnabledKey.
//
// `header` is a component, loaded once and stretched to the panel's width at its own
// height; the content items fill the rest themselves (anchors.fill: parent).
//
// The rounded edge is drawn without rendering the content through an offscreen layer: the
// content is clipped to the panel's rectangle (a plain scissor) and the four corners the
// radius cuts off are covered in `backdrop`, the flat colour the panel sits on. Only those
// four small corner pieces are ever painted, once, whatever the panel's size.
Item {
    id: panel
    objectName: "panePanel"

    property bool isVisible: true
    property bool isFocused: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    property color backdrop: theme.background
    property Component header
    default property alias content: contentSlot.data

    readonly property real radius: 14

    opacity: isVisible ? 1 : 0
    enabled: isVisible
    PaneDropTargetsEnabledKey.enabled: isVisible

    Kit.PaneSurface {
        anchors.fill: parent
        surfaceEnabled: panel.isVisible
        theme: panel.theme

        Item {
            id: clipped
            anchors.fill: parent
            clip: true

            Loader {
                id: headerSlot
                objectName: "panePanelHeader"
                width: parent.width
                sourceComponent: panel.header
            }
            Item {
                id: contentSlot
                objectName: "panePanelContent"
                anchors.top: headerSlot.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
            Repeater {
                model: 4
                Item {
                    required property int index
                    readonly property bool atRight: index % 2 === 1
                    readonly property bool atBottom: index >= 2
                    objectName: "panePanelCorner" + index
                    x: atRight ? clipped.width - panel.radius : 0
                    y: atBottom ? clipped.height - panel.radius : 0
                    width: panel.radius
                    height: panel.radius
                    clip: true
                    Kit.RoundedCornerCover {
                        x: parent.atRight ? -panel.radius : 0
                        y: parent.atBottom ? -panel.radius : 0
                        width: 2 * panel.radius
                        height: 2 * panel.radius
                        radius: panel.radius
                        color: panel.backdrop
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "panePanelFocusRing"
        anchors.fill: parent
        visible: panel.isVisible && panel.isFocused
        radius: panel.radius
        color: "transparent"
        border.width: 1
        border.color: panel.theme.textFaint
        antialiasing: true
    }
}
