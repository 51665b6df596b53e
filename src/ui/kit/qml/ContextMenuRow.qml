import QtQuick
import Qv.Kit

// One context menu row: logo or symbol, title and shortcut text. It draws only; the
// presenter decides highlight and choice from the frame the menu reports for it.
Item {
    id: root
    property string title
    property string icon
    property string logo
    property string shortcut
    property bool destructive: false
    property bool isEnabled: true
    property bool isHighlighted: false
    property ThemePalette theme: Theme.palette

    readonly property color titleColor: destructive ? theme.statusFailed
                                        : isHighlighted ? theme.textPrimary : theme.textSecondary
    opacity: isEnabled ? 1 : 0.4
    Accessible.role: Accessible.MenuItem
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        radius: 6
        visible: root.isHighlighted && root.isEnabled
        color: root.destructive ? Qt.rgba(root.theme.statusFailed.r, root.theme.statusFailed.g, root.theme.statusFailed.b, 0.14)
                                : root.theme.selectedFill
    }
    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Image {
                visible: root.logo !== ""
                anchors.centerIn: parent
                width: 13
                height: 13
                source: root.logo
                sourceSize: Qt.size(26, 26)
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            SymbolIcon {
                visible: root.logo === "" && root.icon !== ""
                anchors.centerIn: parent
                width: 13
                height: 13
                name: visible ? root.icon : ""
                lineWidth: 2.25
                color: root.titleColor
            }
        }
        Text {
            objectName: "menuRowTitle"
            anchors.verticalCenter: parent.verticalCenter
            // The chord keeps its whole text; the gap before it matches the presenter's sizing.
            width: root.width - 16 - 24 - (shortcutText.visible ? shortcutText.implicitWidth + 16 : 0)
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.titleColor
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(12.5)
        }
    }
    Text {
        id: shortcutText
        visible: root.shortcut !== ""
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.shortcut
        textFormat: Text.PlainText
        color: root.theme.textFaint
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
        font.weight: Font.Medium
    }
    ClickablePointer {
        id: pointer
        clickable: true
        enabled: root.isEnabled
        host: ClickablePointer.NonKeyPanel
    }
}
