import QtQuick
import Qv.Kit

// One line of text whose digits sit in equal cells (tabular figures), so a changing number
// keeps its width. Other characters keep their natural widths and kerning.
Item {
    id: root
    property string text
    property font font
    property color color

    implicitWidth: layout.width
    implicitHeight: metrics.height

    TabularTextLayout {
        id: layout
        text: root.text
        font: root.font
    }
    FontMetrics {
        id: metrics
        font: root.font
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: layout.runs
            delegate: Text {
                required property var modelData
                width: modelData.width
                height: metrics.height
                text: modelData.text
                textFormat: Text.PlainText
                horizontalAlignment: modelData.figure ? Text.AlignHCenter : Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                font: root.font
                color: root.color
            }
        }
    }
}
