import QtQuick
import Qv.Kit
import Qv.Files

// What the document area shows when it cannot show editable text: a large symbol, a title,
// an optional sentence and an optional row of buttons, centred on the document grey. Its
// owner chooses every text and action; the notice only runs an action's `perform` when its
// button is pressed.
Rectangle {
    id: root

    property string icon
    property string title
    // No second line when empty.
    property string detail
    property bool isWarning: false
    // Buttons in order, each { title, isPrimary, perform }; a title may repeat.
    property var actions: []
    property ThemePalette theme: Theme.palette

    color: theme.paneSurfaceFill
    implicitWidth: stack.implicitWidth + 48
    implicitHeight: stack.implicitHeight + 48

    Column {
        id: stack
        objectName: "noticeStack"
        anchors.centerIn: parent
        // As wide as its widest line wants (the detail at most 380), within the padding.
        width: Math.max(0, Math.min(root.width - 48, Math.max(30, titleText.implicitWidth,
            root.detail !== "" ? Math.min(detailText.implicitWidth, 380) : 0,
            root.actions.length > 0 ? buttons.implicitWidth : 0)))
        spacing: 10

        SymbolIcon {
            objectName: "noticeSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            color: root.isWarning ? root.theme.warning : root.theme.textFaint
            lineWidth: 1.5
            width: 30
            height: 30
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            spacing: 3
            Text {
                id: titleText
                objectName: "noticeTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(13.5)
                font.weight: Font.DemiBold
            }
            Text {
                id: detailText
                objectName: "noticeDetail"
                visible: root.detail !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 380, parent.width)
                horizontalAlignment: Text.AlignHCenter
                text: root.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(11.5)
            }
        }
        Item {
            objectName: "noticeActions"
            visible: root.actions.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: buttons.implicitWidth
            height: buttons.implicitHeight + 4
            Row {
                id: buttons
                y: 4
                spacing: 8
                Repeater {
                    model: root.actions
                    delegate: ActionButton {
                        required property var modelData
                        required property int index
                        objectName: "noticeAction" + index
                        title: modelData.title
                        kind: modelData.isPrimary ? PillButtonStyle.Primary : PillButtonStyle.Secondary
                        size: PillButtonStyle.Row
                        theme: root.theme
                        onClicked: modelData.perform()
                    }
                }
            }
        }
    }
}
