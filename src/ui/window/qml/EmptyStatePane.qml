import QtQuick
import Qv.Kit as Kit

// The one layout of the empty work areas: a faint symbol, a headline over a sentence, and
// one button that makes the missing thing, centred both ways in all the room given.
Item {
    id: root
    property Kit.ThemePalette theme: Kit.Theme.palette
    property string symbol
    property string headline
    property string sentence
    property string buttonTitle
    // Keep the stack within 420 and wrap the sentence into centred lines, never cut.
    property bool narrow: false
    // A line under the button, for what went wrong; nothing while empty.
    property string notice
    signal activated()

    Column {
        id: stack
        anchors.centerIn: parent
        width: root.narrow ? Math.min(420, root.width) : Math.max(implicitWidth, 0)
        spacing: 16

        Kit.SymbolIcon {
            objectName: "emptyStateSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34
            height: 34
            name: root.symbol
            color: root.theme.textFaint
            // Light: thinner than the set's 2-unit strokes.
            lineWidth: 1.5
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.narrow ? stack.width : Math.max(title.implicitWidth, line.implicitWidth)
            spacing: 4
            Text {
                id: title
                objectName: "emptyStateHeadline"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: root.headline
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(15)
                font.weight: Font.DemiBold
            }
            Text {
                id: line
                objectName: "emptyStateSentence"
                width: root.narrow ? parent.width : implicitWidth
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: root.sentence
                wrapMode: root.narrow ? Text.WordWrap : Text.NoWrap
                horizontalAlignment: root.narrow ? Text.AlignHCenter : Text.AlignLeft
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
        }
        Kit.ActionButton {
            objectName: "emptyStateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: Kit.PillButtonStyle.Primary
            size: Kit.PillButtonStyle.Regular
            title: root.buttonTitle
            icon: "plus"
            theme: root.theme
            onClicked: root.activated()
        }
        Text {
            objectName: "emptyStateNotice"
            visible: root.notice.length > 0
            width: Math.min(420, root.width)
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: root.notice
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: root.theme.warning
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)
        }
    }
}
