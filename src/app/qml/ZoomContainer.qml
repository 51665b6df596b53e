import QtQuick

// Lays its content out at the window's size divided by the zoom factor and draws it scaled
// by the factor from the top-left corner, so the scaled content covers the container
// exactly: above 1 text and controls grow and less fits, below 1 more fits.
Item {
    id: container

    // The stored factor; a factor of zero or below is drawn as actual size.
    property real zoom: 1.0
    readonly property real effectiveZoom: zoom > 0 ? zoom : 1.0
    property real animatedZoom: effectiveZoom
    default property alias content: frame.data

    clip: true

    Behavior on animatedZoom {
        NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
    }

    Item {
        id: frame
        objectName: "zoomFrame"
        x: 0
        y: 0
        width: container.width / container.animatedZoom
        height: container.height / container.animatedZoom
        transformOrigin: Item.TopLeft
        scale: container.animatedZoom
    }
}
