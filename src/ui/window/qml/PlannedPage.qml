import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// What a destination is planned to do, as a column of cards (at most 620, centred) above a
// closing line.
Item {
    id: root
    objectName: "plannedPage"
    property Kit.ThemePalette theme: Kit.Theme.palette
    // Each { icon, title, detail }, in order.
    property var capabilities: []

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            objectName: "plannedColumn"
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(620, root.width) - 32
            spacing: 10
            Repeater {
                model: root.capabilities
                delegate: Rectangle {
                    id: card
                    objectName: "plannedCard"
                    required property var modelData
                    width: column.width
                    height: cardRow.implicitHeight + 24
                    radius: 10
                    color: root.theme.blockFill
                    border.width: 1
                    border.color: root.theme.blockStroke
                    antialiasing: true
                    RowLayout {
                        id: cardRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 26
                            Layout.preferredHeight: 26
                            radius: 6
                            color: Qt.rgba(root.theme.accent.r, root.theme.accent.g, root.theme.accent.b, 0.1)
                            antialiasing: true
                            Kit.SymbolIcon {
                                anchors.centerIn: parent
                                width: 13
                                height: 13
                                name: card.modelData.icon
                                color: root.theme.accent
                            }
                        }
                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: card.modelData.title
                                color: root.theme.textPrimary
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(12.5)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: card.modelData.detail
                                wrapMode: Text.WordWrap
                                color: root.theme.textSecondary
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(11.5)
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "plannedClosingLine"
                width: column.width
                topPadding: 2
                wrapMode: Text.WordWrap
                text: qsTr("Nothing here runs yet — the rail and this pane are the scaffolding it lands in.")
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
        }
    }
}
