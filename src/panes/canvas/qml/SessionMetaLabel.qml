import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas

// The small label at the right of a terminal pane's header: the size for a moment after a
// resize, else the folder relative to the workspace, else nothing; the tooltip names both.
Item {
    id: root
    property string path
    property string size
    property bool showingSize: false
    property string tooltip
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property bool sizeShown: root.showingSize && root.size !== ""
    readonly property bool pathShown: !root.sizeShown && root.path !== ""

    implicitWidth: 4 + Math.max(sizeText.visible ? sizeText.implicitWidth : 0, pathText.visible ? pathText.implicitWidth : 0)
    implicitHeight: 14

    Text {
        id: sizeText
        objectName: "metaSize"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: opacity > 0
        opacity: root.sizeShown ? 1 : 0
        Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: root.sizeShown ? 120 : 200; easing.type: Easing.OutQuad } }
        text: root.size
        textFormat: Text.PlainText
        color: root.theme.textSecondary
        font.family: Kit.Theme.monospaceFontFamily
        font.pointSize: Kit.Theme.fontPointSize(9.5)
        font.weight: Font.Medium
    }
    Text {
        id: pathText
        objectName: "metaPath"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.width - 4))
        visible: opacity > 0
        opacity: root.pathShown ? 1 : 0
        Behavior on opacity { enabled: !Kit.Theme.reduceMotion; NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        text: root.path
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideMiddle
        color: root.theme.textFaint
        font.family: Kit.Theme.monospaceFontFamily
        font.pointSize: Kit.Theme.fontPointSize(9.5)
    }
    HoverHandler { id: hover }
    Kit.HelpTip {
        objectName: "metaTip"
        theme: root.theme
        text: root.tooltip
        shown: hover.hovered
        delay: 800
    }
}
