import QtQuick
import Qv.Kit
import Qv.AutoPilot

// The Auto pill in a terminal pane header: nothing for a pane without an agent tool, else
// the pill of the pane's controller, sized for the header's room, opening the Auto popover.
Item {
    id: root
    objectName: "autoPilotHeaderPill"
    // The pane's terminal session.
    property QtObject session: null
    // The header's PaneRoomKey.room: "roomy", "tight" or "cramped".
    property string room: "roomy"
    property ThemePalette theme: Theme.palette
    readonly property alias link: link
    readonly property alias pill: pill

    implicitWidth: pill.visible ? pill.implicitWidth + 6 : 0
    implicitHeight: 20
    width: implicitWidth
    height: implicitHeight

    AutoPilotPaneLink {
        id: link
        session: root.session
        theme: root.theme
    }

    AutoPilotPill {
        id: pill
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        controller: link.controller
        agent: link.agent
        room: Math.max(0, ["roomy", "tight", "cramped"].indexOf(root.room))
        open: link.open
        theme: root.theme
        onClicked: link.toggle(pill)
    }
}
