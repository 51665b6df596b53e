import QtQuick
import Qv.Kit
import Qv.Chat

// Switches the conversation between plan mode and build mode: a glyph and its word, or the
// glyph alone where the footer shows icons only.
Item {
    id: root
    objectName: "planToggle"
    property bool isOn: false
    property bool iconOnly: false
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    readonly property FooterButtonStyle look: style
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * style.sidePadding
    implicitHeight: 28

    Accessible.role: Accessible.Button
    Accessible.name: style.accessibleName
    Accessible.description: style.accessibleValue
    Accessible.onPressAction: root.clicked()

    FooterButtonStyle {
        id: style
        kind: FooterButtonStyle.Plan
        theme: root.theme
        on: root.isOn
        iconOnly: root.iconOnly
        hovering: area.containsMouse
    }
    Rectangle {
        objectName: "planFill"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: style.fillColor
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            name: style.symbol
            color: style.contentColor
            lineWidth: 2.5
        }
        Text {
            objectName: "planWord"
            anchors.verticalCenter: parent.verticalCenter
            visible: style.word !== ""
            text: style.word
            textFormat: Text.PlainText
            color: style.contentColor
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11.5)
            font.weight: Font.Medium
        }
    }
    RoundedHitArea {
        id: area
        anchors.fill: parent
        radius: 6
        pointerHost: root.pointerHost
        onClicked: root.clicked()
    }
    HelpTip {
        theme: root.theme
        text: style.help
        shown: area.containsMouse
    }
}
