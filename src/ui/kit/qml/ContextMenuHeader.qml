import QtQuick
import Qv.Kit

// The header of a context menu: a title and an optional subtitle, in the warning colour
// when the header is a warning. Both stay on one line, cut in the middle.
Item {
    id: root
    property string title
    property string subtitle
    property bool isWarning: false
    property ThemePalette theme: Theme.palette

    implicitHeight: column.implicitHeight + 7 + 8
    Accessible.role: Accessible.Heading
    Accessible.name: title

    Column {
        id: column
        x: 8
        y: 7
        width: root.width - 16
        spacing: 2
        Text {
            objectName: "menuHeaderTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(12.5)
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "menuHeaderSubtitle"
            visible: root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: root.isWarning ? root.theme.warning : root.theme.textFaint
            font.family: Theme.monospaceFontFamily
            font.pointSize: Theme.fontPointSize(10.5)
        }
    }
}
