import QtQuick
import Qv.Window

// An invisible handle laid behind a draggable area: a drag moves the window through the
// window system, a double click does what the desktop's title-bar setting says.
MouseArea {
    id: root
    required property WindowChromeConfigurator chrome

    acceptedButtons: Qt.LeftButton
    onPressed: (mouse) => root.chrome.handlePress(mouse.x, mouse.y)
    onPositionChanged: (mouse) => { if (pressed) root.chrome.handleDrag(mouse.x, mouse.y) }
    onDoubleClicked: root.chrome.doubleClick()
}
