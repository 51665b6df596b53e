import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Chat as Chat
import Qv.Messaging as Messaging
import Qv.Plugins as Plugins

// The settings section of an agent's screen: one scrolling column of fields over the
// settings draft, and while the draft holds unsaved edits a save bar pinned to the bottom.
// Every value and every edit is the draft's (an AgentSettingsDraft); this file lays it out.
Item {
    id: root
    objectName: "agentSettingsPane"
    property var settings
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool unsaved: settings ? settings.hasUnsavedChanges : false

    Component.onCompleted: if (visible && settings) settings.appeared()
    onVisibleChanged: if (visible && settings) settings.appeared()

    Shortcut {
        sequences: ["Ctrl+Shift+Return", "Ctrl+Shift+Enter"]
        enabled: root.visible && root.unsaved
        onActivated: root.settings.save()
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.visible && root.unsaved
        onActivated: root.settings.revert()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroller
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 44
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                objectName: "settingsColumn"
                x: Math.max(24, (scroller.width - width) / 2)
                y: 22
                width: Math.min(640, Math.max(0, scroller.width - 48))
                spacing: 22

                FieldGroup {
                    Layout.fillWidth: true
                    label: "Name"
                    theme: root.theme
                    Controls.TextField {
                        id: nameField
                        objectName: "nameField"
                        width: parent.width
                        height: 36
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 0
                        bottomPadding: 0
                        verticalAlignment: TextInput.AlignVCenter
                        text: root.settings ? root.settings.name : ""
                        placeholderText: "X content expert"
                        placeholderTextColor: root.theme.textFaint
                        color: root.theme.textPrimary
                        selectionColor: root.theme.accent
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(13)
                        font.weight: Font.Medium
                        onTextEdited: root.settings.name = text
                        onAccepted: root.settings.submitName()
                        background: Rectangle {
                            radius: 7
                            antialiasing: true
                            color: root.theme.blockFill
                            border.width: 1
                            border.color: nameField.activeFocus ? root.theme.panelStroke : root.theme.blockStroke
                        }
                    }
                }

                FieldGroup {
                    objectName: "poweredBy"
                    Layout.fillWidth: true
                    label: "Powered by"
                    hint: root.settings ? root.settings.poweredByHint : ""
                    theme: root.theme
                    Grid {
                        id: engineGrid
                        objectName: "engineGrid"
                        readonly property int count: Math.max(1, Math.floor((width + 6) / (196 + 6)))
                        readonly property real cellWidth: (width - (count - 1) * 6) / count
                        width: parent.width
                        columns: count
                        columnSpacing: 6
                        rowSpacing: 6
                        Repeater {
                            model: root.settings ? root.settings.engines : null
                            EngineChip {
                                width: engineGrid.cellWidth
                                agent: model.agent
                                installed: model.installed
                                probed: model.probed
                                isSelected: model.isSelected
                                theme: root.theme
                                onClicked: root.settings.selectEngine(agent)
                            }
                        }
                    }
                }

                FieldGroup {
                    Layout.fillWidth: true
                    label: "Brief"
                    hint: "Leads the briefing on every turn \u2014 the job, the standards, the voice. Everything past this the agent learns on its own."
                    theme: root.theme
                    Rectangle {
                        width: parent.width
                        height: Math.max(128, briefArea.implicitHeight)
                        radius: 7
                        antialiasing: true
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: root.theme.blockStroke
                        Controls.TextArea {
                            id: briefArea
                            objectName: "briefEditor"
                            anchors.fill: parent
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 6
                            bottomPadding: 6
                            wrapMode: TextEdit.Wrap
                            textFormat: Text.PlainText
                            text: root.settings ? root.settings.brief : ""
                            color: root.theme.textPrimary
                            selectionColor: root.theme.accent
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(12.5)
                            background: null
                            onTextChanged: if (root.settings && text !== root.settings.brief) root.settings.brief = text
                        }
                        Text {
                            objectName: "briefPlaceholder"
                            visible: briefArea.text.length === 0
                            x: 12
                            y: 10
                            width: parent.width - 24
                            text: "You write and schedule posts for our X account. Keep the brand voice: builders, ship, craft\u2026"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.theme.textFaint
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(12.5)
                        }
                    }
                }

                FieldGroup {
                    objectName: "integrations"
                    Layout.fillWidth: true
                    label: "Integrations"
                    hint: root.settings ? root.settings.pluginHint : ""
                    theme: root.theme
                    Rectangle {
                        width: parent.width
                        height: Math.max(50, pluginColumn.implicitHeight)
                        radius: 10
                        antialiasing: true
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: root.theme.blockStroke
                        Row {
                            objectName: "noPlugins"
                            visible: pluginRepeater.count === 0
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Kit.SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 13
                                height: 13
                                name: "puzzlepiece.extension"
                                color: root.theme.textFaint
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "No plugins connected"
                                textFormat: Text.PlainText
                                color: root.theme.textFaint
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(12.5)
                            }
                        }
                        Column {
                            id: pluginColumn
                            width: parent.width
                            Repeater {
                                id: pluginRepeater
                                model: root.settings ? root.settings.plugins : null
                                PluginRow {}
                            }
                        }
                    }
                }

                FieldGroup {
                    objectName: "chatDefaults"
                    Layout.fillWidth: true
                    label: "New chats start with"
                    hint: root.settings ? root.settings.chatDefaultsHint : ""
                    theme: root.theme
                    Rectangle {
                        width: parent.width
                        height: defaultsColumn.implicitHeight
                        radius: 10
                        antialiasing: true
                        color: root.theme.blockFill
                        border.width: 1
                        border.color: root.theme.blockStroke
                        Column {
                            id: defaultsColumn
                            width: parent.width
                            Repeater {
                                model: root.settings ? root.settings.chatDefaults : null
                                DefaultsRow {}
                            }
                        }
                    }
                }

                FieldGroup {
                    Layout.fillWidth: true
                    label: "Notes cap"
                    hint: "Hard size limit for this agent's MEMORY.md. A write that would pass it is refused so the agent consolidates instead of silently dropping old notes. USER.md is capped separately at 1.4k. Bigger remembers more; smaller keeps turns cheap."
                    theme: root.theme
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: root.settings ? root.settings.budgetChips : []
                            Kit.BudgetChip {
                                required property var modelData
                                objectName: "budgetChip"
                                label: modelData.label
                                note: modelData.note
                                isSelected: modelData.isSelected
                                theme: root.theme
                                onClicked: root.settings.setMemoryBudget(modelData.value)
                            }
                        }
                    }
                }

                FieldGroup {
                    Layout.fillWidth: true
                    label: "Learn after a turn"
                    hint: "A cheap follow-up on this engine (Haiku or Luna) may write memory. It never gets your plugins. Ask shows what it learned; Auto writes; Off skips."
                    theme: root.theme
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: root.settings ? root.settings.reflectionChips : []
                            Kit.BudgetChip {
                                required property var modelData
                                objectName: "reflectionChip"
                                label: modelData.label
                                note: modelData.note
                                isSelected: modelData.isSelected
                                theme: root.theme
                                onClicked: root.settings.setReflectionMode(modelData.value)
                            }
                        }
                    }
                }

                RoutineSettingsSection {
                    Layout.fillWidth: true
                    theme: root.theme
                    allowScheduling: root.settings ? root.settings.allowAgentScheduling : false
                    agentName: root.settings ? root.settings.name : ""
                    onToggled: (value) => root.settings.allowAgentScheduling = value
                }

                Messaging.MessageSettingsSection {
                    Layout.fillWidth: true
                    theme: root.theme
                    allowMessaging: root.settings ? root.settings.allowAgentMessaging : false
                    agentName: root.settings ? root.settings.name : ""
                    onToggled: (value) => root.settings.allowAgentMessaging = value
                }

                FieldGroup {
                    Layout.fillWidth: true
                    label: "Delete"
                    hint: "Its chats, everything it remembered, and the skills it wrote go with it."
                    theme: root.theme
                    Kit.ActionButton {
                        id: deleteButton
                        objectName: "deleteButton"
                        kind: Kit.PillButtonStyle.Secondary
                        size: Kit.PillButtonStyle.Row
                        theme: root.theme
                        title: root.settings ? root.settings.deleteTitle : ""
                        label: Component {
                            Kit.ActionButtonLabel {
                                title: deleteButton.title
                                icon: "trash"
                                color: root.theme.statusFailed
                                font: deleteButton.labelFont
                            }
                        }
                        onClicked: root.settings.requestDelete()
                        Accessible.name: title
                    }
                }
            }
        }

        Rectangle {
            objectName: "saveBarDivider"
            visible: root.unsaved
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.theme.blockStroke
        }
        Item {
            id: saveBarHolder
            objectName: "saveBar"
            Layout.fillWidth: true
            Layout.preferredHeight: root.unsaved ? saveBar.implicitHeight + 24
                                                   + (saveFailureText.visible ? saveFailureText.implicitHeight + 6 : 0) : 0
            clip: true
            visible: Layout.preferredHeight > 0
            Behavior on Layout.preferredHeight {
                enabled: !Kit.Theme.reduceMotion
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }
            RowLayout {
                id: saveBar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                y: 12
                spacing: 10
                opacity: root.unsaved ? 1 : 0
                Behavior on opacity {
                    enabled: !Kit.Theme.reduceMotion
                    NumberAnimation { duration: 180 }
                }
                Text {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                    text: root.settings ? root.settings.statusText : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.settings && root.settings.engineIsChanged ? root.theme.warning : root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
                Kit.ActionButton {
                    objectName: "revertButton"
                    kind: Kit.PillButtonStyle.Secondary
                    size: Kit.PillButtonStyle.Row
                    fullWidth: true
                    Layout.preferredWidth: 84
                    Layout.maximumWidth: 84
                    title: "Revert"
                    theme: root.theme
                    onClicked: root.settings.revert()
                }
                Kit.ActionButton {
                    id: saveButton
                    objectName: "saveButton"
                    kind: Kit.PillButtonStyle.Primary
                    size: Kit.PillButtonStyle.Row
                    fullWidth: true
                    Layout.preferredWidth: 96
                    Layout.maximumWidth: 96
                    title: "Save"
                    enabled: root.settings ? root.settings.canSave : false
                    theme: root.theme
                    onClicked: root.settings.save()
                    HoverHandler { id: saveHover }
                    Kit.HelpTip {
                        text: "Save (Ctrl+Shift+Return)"
                        theme: root.theme
                        shown: saveHover.hovered
                    }
                }
            }
            // A save the store could not keep: the edits stay above, and this says why.
            Text {
                id: saveFailureText
                objectName: "saveFailureText"
                visible: text.length > 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                y: saveBar.y + saveBar.implicitHeight + 6
                text: root.settings ? root.settings.saveFailure : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.statusFailed
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
        }
    }

    component PluginRow: Item {
        id: pluginRow
        required property string key
        required property string name
        required property string status
        required property bool statusIsWarning
        required property bool isOn
        required property string logoDark
        required property string logoLight
        required property string symbol
        required property bool showsDivider
        required property string accessibleName
        required property string accessibleHint
        objectName: "pluginRow"
        width: parent ? parent.width : 0
        height: Math.max(50, pluginLine.implicitHeight + 12)

        Rectangle {
            visible: pluginRow.showsDivider
            x: 52
            width: parent.width - 52
            height: 1
            color: root.theme.separator
        }
        RowLayout {
            id: pluginLine
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                radius: 7
                antialiasing: true
                color: root.theme.chipFill
                Plugins.PluginLogoPicture {
                    id: pluginLogo
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    name: root.theme.isDark ? pluginRow.logoDark : pluginRow.logoLight
                }
                Kit.SymbolIcon {
                    visible: !pluginLogo.hasPicture
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    name: pluginRow.symbol
                    color: root.theme.textSecondary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "pluginName"
                    Layout.fillWidth: true
                    text: pluginRow.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12.5)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "pluginStatus"
                    Layout.fillWidth: true
                    text: pluginRow.status
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: pluginRow.statusIsWarning ? root.theme.warning : root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            Kit.SettingsToggle {
                objectName: "pluginToggle"
                Layout.preferredWidth: 32
                Layout.leftMargin: 12
                label: pluginRow.accessibleName
                followsCaller: true
                isOn: pluginRow.isOn
                theme: root.theme
                onToggled: (value) => root.settings.setPluginEnabled(pluginRow.key, value)
                Accessible.description: pluginRow.accessibleHint
            }
        }
    }

    component DefaultsRow: Item {
        id: defaultsRow
        required property string key
        required property string kind
        required property string title
        required property string detail
        required property bool showsDivider
        required property var menu
        required property bool isOn
        required property var effort
        required property string accessibleName
        required property string optionID
        objectName: "defaultsRow"
        width: parent ? parent.width : 0
        height: defaultsLine.implicitHeight + 20

        Rectangle {
            visible: defaultsRow.showsDivider
            x: 14
            width: parent.width - 14
            height: 1
            color: root.theme.separator
        }
        RowLayout {
            id: defaultsLine
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "defaultsTitle"
                    Layout.fillWidth: true
                    text: defaultsRow.title
                    textFormat: Text.PlainText
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12.5)
                    font.weight: Font.Medium
                }
                Text {
                    Layout.fillWidth: true
                    text: defaultsRow.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            Kit.ChatSelectMenu {
                objectName: "defaultsMenu"
                visible: defaultsRow.kind === "access" || defaultsRow.kind === "model"
                         || defaultsRow.kind === "select" || defaultsRow.kind === "places"
                Layout.leftMargin: 12
                menu: visible ? defaultsRow.menu : undefined
                theme: root.theme
            }
            Kit.SettingsToggle {
                objectName: "defaultsToggle"
                visible: defaultsRow.kind === "plan" || defaultsRow.kind === "switch"
                Layout.preferredWidth: 32
                Layout.leftMargin: 12
                label: defaultsRow.accessibleName
                followsCaller: true
                isOn: defaultsRow.isOn
                theme: root.theme
                onToggled: (value) => defaultsRow.kind === "plan" ? root.settings.setDefaultPlan(value)
                                                                  : root.settings.setDefaultProviderSwitch(defaultsRow.optionID, value)
            }
            Chat.ChatEffortPickerView {
                objectName: "defaultsEffort"
                visible: defaultsRow.kind === "effort"
                Layout.leftMargin: 12
                option: visible ? defaultsRow.effort : undefined
                triggerStyle: Kit.ChatSelectTrigger.Field
                iconOnly: false
                accessibilityName: defaultsRow.accessibleName
                theme: root.theme
            }
        }
    }
}
