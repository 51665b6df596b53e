import QtQuick
import Qv.Kit

// The headline of an empty general chat. Its words are fixed: nothing here follows the
// draft or typing.
Column {
    id: root
    objectName: "chatDraftHeadline"
    property ThemePalette theme: Theme.palette
    spacing: 10
    width: Math.min(parent ? parent.width : 720, 720)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    Accessible.role: Accessible.StaticText
    Accessible.name: title.text + " " + subtitle.text

    Text {
        id: title
        objectName: "chatDraftTitle"
        width: root.width
        text: "What's on your mind?"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: root.theme.textPrimary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(26)
        font.letterSpacing: -0.4
        Accessible.ignored: true
    }
    Text {
        id: subtitle
        objectName: "chatDraftSubtitle"
        width: root.width
        text: "Pick a model. Then ask."
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: root.theme.textSecondary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(14)
        Accessible.ignored: true
    }
}
