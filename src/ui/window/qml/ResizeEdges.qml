import QtQuick
import Qv.Window

// Thin strips along the window's edges and corners that resize it through the window
// system, as a system frame would. Gone while the window is maximised or full screen.
Item {
    id: root
    required property WindowChromeConfigurator chrome
    readonly property int grip: 6
    readonly property int corner: 12
    visible: !chrome.isZoomed && chrome.buttonsVisible

    Repeater {
        model: [
            { name: "resizeLeft", edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
            { name: "resizeRight", edges: Qt.RightEdge, cursor: Qt.SizeHorCursor },
            { name: "resizeTop", edges: Qt.TopEdge, cursor: Qt.SizeVerCursor },
            { name: "resizeBottom", edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
            { name: "resizeTopLeft", edges: Qt.TopEdge | Qt.LeftEdge, cursor: Qt.SizeFDiagCursor },
            { name: "resizeTopRight", edges: Qt.TopEdge | Qt.RightEdge, cursor: Qt.SizeBDiagCursor },
            { name: "resizeBottomLeft", edges: Qt.BottomEdge | Qt.LeftEdge, cursor: Qt.SizeBDiagCursor },
            { name: "resizeBottomRight", edges: Qt.BottomEdge | Qt.RightEdge, cursor: Qt.SizeFDiagCursor }
        ]
        delegate: MouseArea {
            required property var modelData
            objectName: modelData.name
            readonly property bool atLeft: modelData.edges & Qt.LeftEdge
            readonly property bool atRight: modelData.edges & Qt.RightEdge
            readonly property bool atTop: modelData.edges & Qt.TopEdge
            readonly property bool atBottom: modelData.edges & Qt.BottomEdge
            readonly property bool horizontal: atLeft || atRight
            readonly property bool vertical: atTop || atBottom
            // A side spans between the corners; a corner is a square.
            width: horizontal ? (vertical ? root.corner : root.grip) : root.width - 2 * root.corner
            height: vertical ? (horizontal ? root.corner : root.grip) : root.height - 2 * root.corner
            x: atRight ? root.width - width : (atLeft ? 0 : root.corner)
            y: atBottom ? root.height - height : (atTop ? 0 : root.corner)
            cursorShape: modelData.cursor
            acceptedButtons: Qt.LeftButton
            onPressed: root.chrome.startResize(modelData.edges)
        }
    }
}
