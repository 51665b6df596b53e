import QtQuick

// The update indicator's place in the title bar. It shows a control only for the update
// states that call for one; until the updater reports such states it shows nothing and
// takes no room.
Item {
    objectName: "updateIndicator"
    visible: false
    implicitWidth: 0
    implicitHeight: 0
}
