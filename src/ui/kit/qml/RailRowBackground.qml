import QtQuick
import Qv.Kit

// The background every sidebar row is drawn on: the selection fill, else the hover fill,
// else nothing, on a rounded rectangle that is also the row's click target (transparent gaps
// between the row's pieces included). A dimmed selected row shows its fill at half opacity.
//
// The row owns its hover: `hovering` follows the pointer over this background unless the
// row binds it to its own.
Item {
    id: root
    property bool isSelected: false
    property bool isDimmed: false
    property bool hovering: containsPointer
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property bool containsPointer: area.containsMouse
    readonly property alias look: look
    default property alias content: holder.data
    signal clicked()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    SelectionLook {
        id: look
        kind: SelectionLook.RailRow
        theme: root.theme
        selected: root.isSelected
        dimmed: root.isDimmed
        hovering: root.hovering
    }

    Rectangle {
        objectName: "rowFill"
        anchors.fill: parent
        radius: 7
        color: look.fillColor
        opacity: look.fillOpacity
        antialiasing: true
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 7
        enabled: root.enabled
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
