import QtQuick
import Qv.Kit

// A card that can be chosen: its content on a rounded surface, selected or not. The whole
// rounded card is one click target, the space around the content included; controls inside
// the content keep their own clicks. Selection belongs to the caller; there is no hover look.
Item {
    id: root
    property bool isSelected: false
    property real radius: 12
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property alias look: look
    default property alias content: holder.data
    signal clicked()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Accessible.role: Accessible.Button
    Accessible.selected: root.isSelected
    Accessible.onPressAction: if (root.enabled) root.clicked()

    SelectionLook {
        id: look
        kind: SelectionLook.Surface
        theme: root.theme
        selected: root.isSelected
    }

    Rectangle {
        objectName: "surfaceFill"
        anchors.fill: parent
        radius: root.radius
        color: look.fillColor
        antialiasing: true
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: root.radius
        enabled: root.enabled
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    // The border is drawn over the content, inside the card's edge.
    Rectangle {
        objectName: "surfaceBorder"
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: look.borderWidth
        border.color: look.borderColor
        antialiasing: true
    }
}
