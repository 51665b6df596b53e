import QtQuick
import Qv.Window

// An invisible handle laid behind a draggable area: a drag moves the window through the
// window system, a double click does what the desktop's title-bar setting says.
Item {
    id: root
    required property WindowChromeConfigurator chrome

    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: if (active) root.chrome.startMove()
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        // Only a second click acts; a third one starts nothing but a drag.
        onTapped: (eventPoint, button) => { if (tapCount === 2) root.chrome.doubleClick() }
    }
}
