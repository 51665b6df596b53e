import QtQuick
import Qv.Kit

// A button's title with an optional symbol in front. Font and colour come from the pill.
Item {
    id: root
    property string title
    property string icon
    property real sidePadding: 0
    property color color: "white"
    property font font
    // The symbol's box, in points; the icon leaves its own margin inside it.
    property real symbolSize: 14

    implicitWidth: row.implicitWidth + 2 * sidePadding
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Math.round(root.symbolSize * 0.35)

        SymbolIcon {
            objectName: "labelSymbol"
            visible: root.icon !== ""
            name: root.icon
            color: root.color
            // Heavier text, heavier symbol: the set's own 2 units suit regular weight.
            lineWidth: root.font.weight >= Font.DemiBold ? 2.5 : 2.25
            width: Math.round(root.symbolSize)
            height: width
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "labelText"
            text: root.title
            textFormat: Text.PlainText
            color: root.color
            font: root.font
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
