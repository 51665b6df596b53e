import QtQuick
import Qv.Kit as Kit

// The compact "Create with AI" button, 148 wide.
Kit.ActionButton {
    id: root
    objectName: "aiCreateButton"
    kind: Kit.PillButtonStyle.Secondary
    size: Kit.PillButtonStyle.Row
    fullWidth: true
    implicitWidth: 148
    width: implicitWidth
    label: Component {
        Row {
            spacing: 5
            Kit.SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                lineWidth: 2.5
                name: "sparkles"
                color: root.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Create with AI"
                textFormat: Text.PlainText
                color: root.labelColor
                font: root.labelFont
            }
        }
    }
    HoverHandler { id: hover }
    Kit.HelpTip {
        text: "Talk to the orb \u2014 we'll write the name and the brief"
        shown: hover.hovered
        theme: root.theme
    }
    Accessible.role: Accessible.Button
    Accessible.name: "Create with AI"
}
