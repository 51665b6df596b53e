import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// The hand-off screen: where the conversation comes from, the agents that can take it, the
// ask, and a preview of exactly what the chosen agent receives. Every choice and the send
// itself go to the hand-off model; the view only lays them out.
Rectangle {
    id: root
    required property var handoff
    // The workspace's path as the header shows it ("~" for the home folder).
    property string workspacePath: ""
    property Kit.ThemePalette theme: Kit.Theme.palette

    color: theme.background
    Component.onCompleted: handoff.appear()

    Shortcut {
        sequences: [root.handoff.sendShortcut]
        context: Qt.WindowShortcut
        enabled: root.handoff.canHandOff
        onActivated: root.handoff.handOff()
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        context: Qt.WindowShortcut
        onActivated: root.handoff.cancel()
    }

    component SectionLabel: Text {
        color: root.theme.textFaint
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(9.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            Text {
                text: "Handoff"
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
                font.weight: Font.DemiBold
            }
            Text {
                text: "from " + root.handoff.sourceName
                textFormat: Text.PlainText
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: root.workspacePath
                textFormat: Text.PlainText
                color: root.theme.textFaint
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10)
                elide: Text.ElideLeft
                maximumLineCount: 1
            }
            Kit.ChromeButton {
                objectName: "closeButton"
                icon: "xmark"
                help: "Cancel"
                theme: root.theme
                onClicked: root.handoff.cancel()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: root.theme.blockStroke }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: sections
                width: Math.min(620, scroller.width - 48)
                x: Math.max(24, (scroller.width - width) / 2)
                y: 20
                spacing: 20

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Handoff. Same conversation. Different teammate."
                    Text {
                        text: "Same conversation. Different teammate."
                        color: root.theme.textPrimary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(14)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: "The other engine gets the full thread plus your ask."
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "HANDOFF TO" }
                    Text {
                        objectName: "noCandidates"
                        visible: !root.handoff.hasCandidates
                        text: "Install another coding agent to hand this conversation off."
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                    }
                    Grid {
                        id: tiles
                        visible: root.handoff.hasCandidates
                        Layout.fillWidth: true
                        columns: Math.max(1, Math.floor((width + 8) / (150 + 8)))
                        spacing: 8
                        Repeater {
                            model: root.handoff
                            delegate: Kit.SelectableSurface {
                                id: tile
                                required property string agent
                                required property string name
                                required property bool selected
                                objectName: "tile-" + agent
                                width: (tiles.width - (tiles.columns - 1) * 8) / tiles.columns
                                height: tileRow.implicitHeight + 18
                                radius: 7
                                isSelected: selected
                                theme: root.theme
                                Accessible.name: name
                                Accessible.description: selected ? "selected" : ""
                                onClicked: root.handoff.select(agent)
                                RowLayout {
                                    id: tileRow
                                    x: 10; y: 9
                                    width: tile.width - 20
                                    spacing: 8
                                    Item {
                                        implicitWidth: 18; implicitHeight: 18
                                        Kit.AgentLogo { anchors.centerIn: parent; size: 15; agent: tile.agent; theme: root.theme }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        textFormat: Text.PlainText
                                        text: tile.name
                                        color: tile.selected ? root.theme.textPrimary : root.theme.textSecondary
                                        font.family: Kit.Theme.systemFontFamily
                                        font.pointSize: Kit.Theme.fontPointSize(12)
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Kit.SymbolIcon {
                                        visible: tile.selected
                                        width: 13; height: 13
                                        name: "checkmark.circle.fill"
                                        color: root.theme.accent
                                    }
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "ASK" }
                    Rectangle {
                        Layout.fillWidth: true
                        // Grows from two lines to four, then scrolls.
                        implicitHeight: Math.min(Math.max(askField.contentHeight, askMetrics.lineSpacing * 2),
                                                 askMetrics.lineSpacing * 4) + 20
                        radius: 7
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: askField.activeFocus ? root.theme.accent : root.theme.blockStroke
                        FontMetrics { id: askMetrics; font: askField.font }
                        Flickable {
                            id: askScroll
                            anchors.fill: parent
                            anchors.margins: 10
                            clip: true
                            contentHeight: askField.contentHeight
                            boundsBehavior: Flickable.StopAtBounds
                            TextEdit {
                                id: askField
                                objectName: "askField"
                                width: askScroll.width
                                text: root.handoff.ask
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                color: root.theme.textPrimary
                                selectionColor: root.theme.accent
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(12)
                                Accessible.name: "Handoff ask"
                                Accessible.description: text
                                onTextChanged: if (text !== root.handoff.ask) root.handoff.ask = text
                                onCursorRectangleChanged: {
                                    if (cursorRectangle.y < askScroll.contentY)
                                        askScroll.contentY = cursorRectangle.y
                                    else if (cursorRectangle.y + cursorRectangle.height > askScroll.contentY + askScroll.height)
                                        askScroll.contentY = cursorRectangle.y + cursorRectangle.height - askScroll.height
                                }
                            }
                            Text {
                                visible: askField.text.length === 0
                                text: "What should they do?"
                                color: root.theme.textFaint
                                font: askField.font
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "THEY SEE" }
                    Rectangle {
                        Layout.fillWidth: true
                        // At most eight lines of the packet.
                        implicitHeight: preview.contentHeight + 20
                        radius: 7
                        color: root.theme.blockFill
                        clip: true
                        Text {
                            id: preview
                            objectName: "preview"
                            x: 10; y: 10
                            width: sections.width - 20
                            text: root.handoff.packet
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            // Whole lines only: the eighth ends in an ellipsis rather than half drawn.
                            maximumLineCount: 8
                            elide: Text.ElideRight
                            color: root.theme.textFaint
                            font.family: Kit.Theme.monospaceFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11)
                            Accessible.name: "Handoff preview"
                            Accessible.description: root.handoff.packet
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: root.theme.blockStroke }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16; Layout.rightMargin: 16
            Layout.topMargin: 12; Layout.bottomMargin: 12
            spacing: 10
            Text {
                objectName: "summary"
                Layout.fillWidth: true
                Layout.minimumWidth: 8
                textFormat: Text.PlainText
                text: root.handoff.summaryLine
                color: root.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Kit.ActionButton {
                objectName: "cancelButton"
                kind: Kit.PillButtonStyle.Secondary
                size: Kit.PillButtonStyle.Regular
                title: "Cancel"
                theme: root.theme
                onClicked: root.handoff.cancel()
            }
            Kit.ActionButton {
                objectName: "handOffButton"
                kind: Kit.PillButtonStyle.Primary
                size: Kit.PillButtonStyle.Regular
                icon: "arrow.triangle.branch"
                title: root.handoff.handOffLabel
                enabled: root.handoff.canHandOff
                theme: root.theme
                onClicked: root.handoff.handOff()
                HoverHandler { id: sendHover }
                Kit.HelpTip { text: root.handoff.sendTooltip; shown: sendHover.hovered; theme: root.theme }
            }
        }
    }
}
