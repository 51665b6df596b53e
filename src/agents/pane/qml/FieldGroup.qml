import QtQuick
import Qv.Kit as Kit

// A labelled field: the label, the field (the group's children) and, only when a hint is
// given, a faint line under it; 7 apart in a column on the leading edge.
Column {
    id: root
    objectName: "fieldGroup"
    property string label
    property string hint
    property Kit.ThemePalette theme: Kit.Theme.palette
    default property alias content: slot.data

    spacing: 7

    Text {
        objectName: "fieldLabel"
        text: root.label
        textFormat: Text.PlainText
        color: root.theme.textSecondary
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
        font.weight: Font.DemiBold
    }
    Item {
        id: slot
        objectName: "fieldContent"
        width: root.width
        implicitWidth: childrenRect.width
        height: childrenRect.height
    }
    Text {
        objectName: "fieldHint"
        visible: root.hint !== ""
        width: root.width
        text: root.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.theme.textFaint
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(11)
    }
}
