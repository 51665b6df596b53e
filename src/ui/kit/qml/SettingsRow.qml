import QtQuick
import QtQuick.Layouts
import Qv.Kit

// One setting: its title and a wrapping explanation on the leading side, one control (any
// item) trailing. The row grows with the explanation; the control stays centred against the
// whole text block.
Item {
    id: root
    property string title
    property string detail
    property ThemePalette theme: Theme.palette
    default property alias control: controlSlot.data

    // Stack spacing on both sides of a flexible space of at least 12.
    readonly property real minimumGap: 36
    // The widest text line unwrapped: what the texts take when the row has the room.
    readonly property real naturalTextWidth: Math.max(titleText.implicitWidth, detailText.implicitWidth)
    readonly property real textWidth: Math.max(0, Math.min(naturalTextWidth,
        width - 2 * 14 - controlSlot.width - minimumGap))

    Layout.fillWidth: true
    implicitWidth: 2 * 14 + naturalTextWidth + minimumGap + controlSlot.width
    implicitHeight: 2 * 12 + Math.max(texts.height, controlSlot.height)

    Column {
        id: texts
        objectName: "rowTexts"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: root.textWidth
        spacing: 3

        Text {
            id: titleText
            objectName: "rowTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(12.5)
            font.weight: Font.DemiBold
        }
        Text {
            id: detailText
            objectName: "rowDetail"
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.theme.textSecondary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11.5)
        }
    }

    Item {
        id: controlSlot
        objectName: "rowControl"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
