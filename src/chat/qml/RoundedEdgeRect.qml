import QtQuick

// A rectangle whose corners are rounded on one edge only ("top" or "bottom") and square on
// the other, drawn as one shape so a translucent colour never overlaps itself.
Item {
    id: root
    property string edge: "top"
    property real radius: 7
    property color color: "transparent"
    clip: true
    Rectangle {
        y: root.edge === "top" ? 0 : -root.radius
        width: root.width
        height: root.height + root.radius
        radius: root.radius
        color: root.color
    }
}
