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

    component Edge: MouseArea {
        required property int edges
        acceptedButtons: Qt.LeftButton
        onPressed: root.chrome.startResize(edges)
    }

    Edge { objectName: "resizeLeft"; edges: Qt.LeftEdge; cursorShape: Qt.SizeHorCursor
        x: 0; y: root.corner; width: root.grip; height: root.height - 2 * root.corner }
    Edge { objectName: "resizeRight"; edges: Qt.RightEdge; cursorShape: Qt.SizeHorCursor
        x: root.width - root.grip; y: root.corner; width: root.grip; height: root.height - 2 * root.corner }
    Edge { objectName: "resizeTop"; edges: Qt.TopEdge; cursorShape: Qt.SizeVerCursor
        x: root.corner; y: 0; width: root.width - 2 * root.corner; height: root.grip }
    Edge { objectName: "resizeBottom"; edges: Qt.BottomEdge; cursorShape: Qt.SizeVerCursor
        x: root.corner; y: root.height - root.grip; width: root.width - 2 * root.corner; height: root.grip }
    Edge { objectName: "resizeTopLeft"; edges: Qt.TopEdge | Qt.LeftEdge; cursorShape: Qt.SizeFDiagCursor
        x: 0; y: 0; width: root.corner; height: root.corner }
    Edge { objectName: "resizeTopRight"; edges: Qt.TopEdge | Qt.RightEdge; cursorShape: Qt.SizeBDiagCursor
        x: root.width - root.corner; y: 0; width: root.corner; height: root.corner }
    Edge { objectName: "resizeBottomLeft"; edges: Qt.BottomEdge | Qt.LeftEdge; cursorShape: Qt.SizeBDiagCursor
        x: 0; y: root.height - root.corner; width: root.corner; height: root.corner }
    Edge { objectName: "resizeBottomRight"; edges: Qt.BottomEdge | Qt.RightEdge; cursorShape: Qt.SizeFDiagCursor
        x: root.width - root.corner; y: root.height - root.corner; width: root.corner; height: root.corner }
}
