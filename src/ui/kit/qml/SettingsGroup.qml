import QtQuick
import QtQuick.Layouts
import Qv.Kit

// A titled box of settings rows: the title, then the rows (and the rules between them) in
// one rounded block. Content is any items, stacked without spacing; rows and rules stretch
// to the box's width.
ColumnLayout {
    id: root
    property string title
    property ThemePalette theme: Theme.palette
    // The flat colour the group sits on: the box's cut corners are painted with it, so that
    // nothing the content draws (a row's own background) shows past the rounded corners.
    property color backdrop: theme.background
    default property alias content: stack.data

    spacing: 8

    Text {
        objectName: "groupTitle"
        Layout.leftMargin: 2
        Layout.fillWidth: true
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: root.theme.textSecondary
        font.family: Theme.systemFontFamily
        font.pointSize: Theme.fontPointSize(11)
        font.weight: Font.DemiBold
    }

    Item {
        id: box
        objectName: "groupBox"
        Layout.fillWidth: true
        implicitWidth: stack.implicitWidth
        implicitHeight: stack.implicitHeight
        // Whatever reaches past the box's edges is cut; the corners are covered below.
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: root.theme.blockFill
            antialiasing: true
        }
        ColumnLayout {
            id: stack
            width: box.width
            spacing: 0
        }
        RoundedCornerCover {
            objectName: "groupCorners"
            anchors.fill: parent
            radius: 10
            color: root.backdrop
        }
        Rectangle {
            objectName: "groupBorder"
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: root.theme.blockStroke
            antialiasing: true
        }
    }
}
