import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// The launch wizard's sheet: header, the scrolling sections (preset, agent, count, task,
// preview) and the footer with Cancel and Launch. Every choice and the launch itself go to
// the wizard model; the sheet only lays them out and reports `launched` or `cancel`.
Rectangle {
    id: root
    required property var wizard
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal launched(var sessions)
    signal cancel()

    color: theme.background
    Component.onCompleted: wizard.appear()

    Connections {
        target: root.wizard
        function onLaunched(sessions) { root.launched(sessions) }
        function onCancelled() { root.cancel() }
    }
    Shortcut {
        sequences: [root.wizard.launchShortcut]
        context: Qt.WindowShortcut
        onActivated: root.wizard.launch()
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        context: Qt.WindowShortcut
        onActivated: root.wizard.cancel()
    }

    component SectionLabel: Text {
        color: root.theme.textFaint
        font.family: Kit.Theme.systemFontFamily
        font.pointSize: Kit.Theme.fontPointSize(9.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
    }
    component Number: Text {
        font.family: Kit.Theme.systemFontFamily
        font.weight: Font.Bold
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            Rectangle {
                objectName: "workspaceChip"
                implicitWidth: chipRow.implicitWidth + 20
                implicitHeight: chipRow.implicitHeight + 10
                radius: height / 2
                color: root.theme.chipFill
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Kit.SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 13; height: 13
                        name: root.wizard.workspaceIcon
                        color: root.theme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: root.wizard.workspaceName
                        color: root.theme.textPrimary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                        font.weight: Font.DemiBold
                    }
                }
            }
            Text {
                text: "New session"
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
            Text {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                textFormat: Text.PlainText
                text: root.wizard.workspacePath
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
                onClicked: root.wizard.cancel()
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
                x: 24; y: 20
                width: Math.min(620, scroller.width - 48)
                spacing: 20

                // Preset cards
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "PRESET" }
                    Row {
                        id: presetRow
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: root.wizard.presets
                            delegate: Kit.SelectableSurface {
                                id: card
                                required property var modelData
                                readonly property bool selected: root.wizard.presetId === modelData.id
                                objectName: "preset-" + modelData.id
                                width: (presetRow.width - 24) / 4
                                height: cardColumn.implicitHeight + 18
                                radius: 10
                                isSelected: selected
                                theme: root.theme
                                Accessible.name: modelData.name + ": " + modelData.blurb
                                onClicked: root.wizard.applyPreset(modelData.id)
                                Column {
                                    id: cardColumn
                                    x: 10; y: 9
                                    width: card.width - 20
                                    spacing: 5
                                    RowLayout {
                                        width: parent.width
                                        spacing: 6
                                        Kit.SymbolIcon {
                                            width: 13; height: 13
                                            name: card.modelData.icon
                                            color: card.selected ? root.theme.accent : root.theme.textSecondary
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            textFormat: Text.PlainText
                                            text: card.modelData.name
                                            color: card.selected ? root.theme.textPrimary : root.theme.textSecondary
                                            font.family: Kit.Theme.systemFontFamily
                                            font.pointSize: Kit.Theme.fontPointSize(12)
                                            font.weight: Font.DemiBold
                                            elide: Text.ElideRight
                                        }
                                        Number {
                                            text: card.modelData.count
                                            color: card.selected ? root.theme.accent : root.theme.textFaint
                                            font.pointSize: Kit.Theme.fontPointSize(9.5)
                                        }
                                    }
                                    Text {
                                        id: blurb
                                        width: parent.width
                                        textFormat: Text.PlainText
                                        text: card.modelData.blurb
                                        color: root.theme.textFaint
                                        font.family: Kit.Theme.systemFontFamily
                                        font.pointSize: Kit.Theme.fontPointSize(10.5)
                                        wrapMode: Text.WordWrap
                                        // Two lines are kept even for a short blurb.
                                        height: Math.max(implicitHeight, fontMetrics.lineSpacing * 2)
                                        FontMetrics { id: fontMetrics; font: blurb.font }
                                    }
                                }
                            }
                        }
                    }
                }

                // Agent chips
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "AGENT" }
                    Grid {
                        id: agentGrid
                        Layout.fillWidth: true
                        columns: Math.max(1, Math.floor((width + 8) / (150 + 8)))
                        spacing: 8
                        Repeater {
                            model: root.wizard.offeredAgents
                            delegate: Kit.SelectableSurface {
                                id: chip
                                required property string rawValue
                                required property string displayName
                                required property bool selected
                                objectName: "agent-" + rawValue
                                width: (agentGrid.width - (agentGrid.columns - 1) * 8) / agentGrid.columns
                                height: chipRow2.implicitHeight + 18
                                radius: 7
                                isSelected: selected
                                theme: root.theme
                                onClicked: root.wizard.selectAgent(rawValue)
                                RowLayout {
                                    id: chipRow2
                                    x: 10; y: 9
                                    width: chip.width - 20
                                    spacing: 8
                                    Item {
                                        implicitWidth: 18; implicitHeight: 18
                                        Kit.AgentLogo { anchors.centerIn: parent; size: 15; agent: chip.rawValue; theme: root.theme }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        textFormat: Text.PlainText
                                        text: chip.displayName
                                        color: chip.selected ? root.theme.textPrimary : root.theme.textSecondary
                                        font.family: Kit.Theme.systemFontFamily
                                        font.pointSize: Kit.Theme.fontPointSize(12)
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Kit.SymbolIcon {
                                        visible: chip.selected
                                        width: 13; height: 13
                                        name: "checkmark.circle.fill"
                                        color: root.theme.accent
                                    }
                                }
                            }
                        }
                    }
                }

                // Count
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "HOW MANY" }
                    Row {
                        spacing: 6
                        Repeater {
                            model: 6
                            delegate: Kit.SelectableSurface {
                                id: countButton
                                required property int index
                                readonly property int number: index + 1
                                objectName: "count-" + number
                                width: 34; height: 30
                                radius: 6
                                isSelected: root.wizard.count === number
                                theme: root.theme
                                Accessible.name: number === 1 ? "1 session" : number + " sessions"
                                onClicked: root.wizard.selectCount(number)
                                Number {
                                    x: (countButton.width - width) / 2
                                    y: (countButton.height - height) / 2
                                    text: countButton.number
                                    font.weight: Font.DemiBold
                                    font.pointSize: Kit.Theme.fontPointSize(12)
                                    color: countButton.isSelected ? root.theme.accent : root.theme.textSecondary
                                }
                            }
                        }
                        Text {
                            objectName: "countCaption"
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 4
                            textFormat: Text.PlainText
                            text: root.wizard.countCaption
                            color: root.theme.textFaint
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11)
                        }
                    }
                }

                // Task, left out while the plain shell is chosen
                ColumnLayout {
                    objectName: "taskSection"
                    Layout.fillWidth: true
                    visible: root.wizard.showsTask
                    spacing: 8
                    SectionLabel { text: root.wizard.taskLabel }
                    Rectangle {
                        Layout.fillWidth: true
                        // Grows from two lines to four, then scrolls.
                        implicitHeight: Math.min(Math.max(taskField.contentHeight, taskMetrics.lineSpacing * 2),
                                                 taskMetrics.lineSpacing * 4) + 20
                        radius: 7
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: taskField.activeFocus ? root.theme.accent : root.theme.blockStroke
                        FontMetrics { id: taskMetrics; font: taskField.font }
                        Flickable {
                            id: taskScroll
                            anchors.fill: parent
                            anchors.margins: 10
                            clip: true
                            contentHeight: taskField.contentHeight
                            boundsBehavior: Flickable.StopAtBounds
                            TextEdit {
                                id: taskField
                                objectName: "taskField"
                                width: taskScroll.width
                                textFormat: Text.PlainText
                                text: root.wizard.task
                                onTextChanged: if (text !== root.wizard.task) root.wizard.task = text
                                onCursorRectangleChanged: {
                                    if (cursorRectangle.y < taskScroll.contentY)
                                        taskScroll.contentY = cursorRectangle.y
                                    else if (cursorRectangle.y + cursorRectangle.height > taskScroll.contentY + taskScroll.height)
                                        taskScroll.contentY = cursorRectangle.y + cursorRectangle.height - taskScroll.height
                                }
                                wrapMode: TextEdit.Wrap
                                color: root.theme.textPrimary
                                selectionColor: root.theme.accent
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(12)
                                // The launch chord works inside the field too.
                                Keys.onPressed: (event) => {
                                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                            && (event.modifiers & Qt.ControlModifier) && (event.modifiers & Qt.ShiftModifier)) {
                                        event.accepted = true
                                        root.wizard.launch()
                                    }
                                }
                                Text {
                                    visible: taskField.text.length === 0
                                    textFormat: Text.PlainText
                                    text: root.wizard.taskPlaceholder
                                    color: root.theme.textFaint
                                    font: taskField.font
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "launchError"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        textFormat: Text.PlainText
                        text: root.wizard.launchError
                        color: root.theme.statusFailed
                        wrapMode: Text.WordWrap
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(11)
                    }
                }

                // Preview
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    SectionLabel { text: "WILL LAUNCH" }
                    Grid {
                        id: slotGrid
                        Layout.fillWidth: true
                        columns: Math.max(1, Math.floor((width + 8) / (190 + 8)))
                        spacing: 8
                        Repeater {
                            model: root.wizard.previewSlots
                            delegate: Rectangle {
                                id: slotCard
                                required property int number
                                required property string agent
                                required property string displayName
                                required property string roleLabel
                                required property string tooltip
                                objectName: "slot-" + number
                                width: (slotGrid.width - (slotGrid.columns - 1) * 8) / slotGrid.columns
                                height: slotRow.implicitHeight + 14
                                radius: 7
                                color: root.theme.blockFill
                                HoverHandler { id: slotHover }
                                Kit.HelpTip { objectName: "slotTip"; text: slotCard.tooltip; shown: slotHover.hovered; theme: root.theme }
                                RowLayout {
                                    id: slotRow
                                    x: 9; y: 7
                                    width: slotCard.width - 18
                                    spacing: 8
                                    Number {
                                        Layout.preferredWidth: 12
                                        text: slotCard.number
                                        color: root.theme.textFaint
                                        font.pointSize: Kit.Theme.fontPointSize(9.5)
                                    }
                                    Kit.AgentLogo { size: 13; agent: slotCard.agent; theme: root.theme }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: slotCard.displayName
                                        color: root.theme.textSecondary
                                        font.family: Kit.Theme.systemFontFamily
                                        font.pointSize: Kit.Theme.fontPointSize(11.5)
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        Layout.fillWidth: !pill.visible
                                        Layout.maximumWidth: slotRow.width - 60
                                    }
                                    Rectangle {
                                        id: pill
                                        visible: slotCard.roleLabel.length > 0
                                        implicitWidth: pillText.implicitWidth + 10
                                        implicitHeight: pillText.implicitHeight + 3
                                        radius: height / 2
                                        color: root.theme.chipFill
                                        Text {
                                            id: pillText
                                            anchors.centerIn: parent
                                            textFormat: Text.PlainText
                                            text: slotCard.roleLabel
                                            color: root.theme.accent
                                            font.family: Kit.Theme.systemFontFamily
                                            font.pointSize: Kit.Theme.fontPointSize(9.5)
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                    Item { Layout.fillWidth: pill.visible }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: root.theme.blockStroke }

        // Footer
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
                text: root.wizard.summary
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
                onClicked: root.wizard.cancel()
            }
            Kit.ActionButton {
                objectName: "launchButton"
                kind: Kit.PillButtonStyle.Primary
                size: Kit.PillButtonStyle.Regular
                icon: "play.fill"
                title: root.wizard.launchTitle
                theme: root.theme
                onClicked: root.wizard.launch()
                HoverHandler { id: launchHover }
                Kit.HelpTip { objectName: "launchTip"; text: root.wizard.launchTooltip; shown: launchHover.hovered; theme: root.theme }
            }
        }
    }
}
