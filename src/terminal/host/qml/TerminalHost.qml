import QtQuick
import Qv.Kit as Kit
import Qv.TerminalHost

// A terminal pane's terminal (TerminalHostView) with the short notice a refused drop shows
// along its bottom edge.
TerminalHostView {
    id: host
    theme: Kit.Theme.palette

    Rectangle {
        objectName: "dropNotice"
        z: 1
        visible: host.dropNotice.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(noticeText.implicitWidth + 24, parent.width - 24)
        height: noticeText.implicitHeight + 12
        radius: 8
        color: host.theme.panelFill
        border.width: 1
        border.color: host.theme.warning

        Text {
            id: noticeText
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: host.dropNotice
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: host.theme.textPrimary
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(12)
        }
    }
}
