import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Memory as Memory
import Qv.Skills as Skills
import Qv.AgentChats as AgentChats
import Qv.PaneArea as PaneArea
import Qv.AgentPane

// One standing agent's screen: the header (logo, name, engine line, working chip, section
// switch, Launch button), a divider, and the face of the selected section. The chats face is
// the chat view for an engine with chats, the terminals in the agent's home for one that runs
// only in a terminal, or the install notice when the engine's tool is missing. Every value is
// the pane model's; this file lays it out.
Item {
    id: root
    objectName: "agentPaneView"
    // An AgentPaneModel.
    property var pane
    // The store of live pane sessions the home's terminals live in.
    property QtObject store: null
    property var paneDrag: undefined
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property string section: pane ? pane.section : "chats"
    readonly property var spring: Kit.SpringMotion.parameters(0.2, 0.85)

    Component.onCompleted: if (visible && pane) pane.appeared()
    onVisibleChanged: if (visible && pane) pane.appeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header
            objectName: "agentHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10

            Rectangle {
                objectName: "logoTile"
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 6
                antialiasing: true
                color: root.theme.chipFill
                Kit.AgentLogo {
                    anchors.centerIn: parent
                    agent: root.pane ? root.pane.engine : ""
                    size: 15
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 1
                Text {
                    objectName: "agentName"
                    Layout.fillWidth: true
                    text: root.pane ? root.pane.agentName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "engineLine"
                    Layout.fillWidth: true
                    text: root.pane ? root.pane.engineLine : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            Item { Layout.minimumWidth: 8; Layout.fillWidth: true }

            Rectangle {
                id: workingChip
                objectName: "workingChip"
                visible: root.pane ? root.pane.showsWorkingChip : false
                Layout.preferredWidth: workingRow.implicitWidth + 18
                Layout.preferredHeight: workingRow.implicitHeight + 10
                radius: height / 2
                antialiasing: true
                color: root.theme.chipFill
                Row {
                    id: workingRow
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        objectName: "workingDot"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: root.pane && root.pane.workingCount >= 1 ? root.theme.statusRunning : root.theme.textFaint
                    }
                    Kit.TabularText {
                        objectName: "workingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.pane ? root.pane.workingText : ""
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(10.5)
                        font.weight: Font.Medium
                    }
                }
            }

            AgentSectionPicker {
                segments: root.pane ? root.pane.segments : null
                segmentHeight: 22
                inset: 2
                theme: root.theme
            }

            LaunchButton {
                objectName: "headerLaunch"
                visible: root.pane ? root.pane.showsLaunchButton : false
                size: Kit.PillButtonStyle.Row
            }
        }

        Rectangle {
            objectName: "headerDivider"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.theme.blockStroke
        }

        Loader {
            id: face
            objectName: "agentFace"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                if (!root.pane)
                    return null
                switch (root.section) {
                case "memory": return memoryFace
                case "skills": return skillsFace
                case "settings": return settingsFace
                }
                switch (root.pane.chatsContent) {
                case "notice": return missingEngineFace
                case "terminal": return terminalFace
                }
                return chatFace
            }
        }
    }

    component LaunchButton: Kit.ActionButton {
        id: launch
        kind: Kit.PillButtonStyle.Primary
        title: "Launch"
        theme: root.theme
        onClicked: root.pane.launch()
        HoverHandler { id: launchHover }
        Kit.HelpTip {
            text: root.pane ? root.pane.launchHelp : ""
            theme: root.theme
            shown: launchHover.hovered
        }
        Accessible.role: Accessible.Button
        Accessible.name: "Launch"
        Accessible.description: root.pane ? root.pane.launchHelp : ""
    }

    component Placeholder: Item {
        property string name
        Text {
            anchors.centerIn: parent
            text: parent.name
            textFormat: Text.PlainText
            color: root.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(13)
        }
    }

    Component {
        id: chatFace
        Loader {
            sourceComponent: root.pane.chatModel ? agentChats : chatPlaceholder
            Component {
                id: agentChats
                AgentChats.AgentChatView {
                    model: root.pane.chatModel
                    theme: root.theme
                }
            }
            Component {
                id: chatPlaceholder
                Placeholder { objectName: "agentChatPlaceholder"; name: "Chats" }
            }
        }
    }
    Component {
        id: skillsFace
        Skills.AgentSkillsPane {
            pane: root.pane ? root.pane.skillsPane : null
            theme: root.theme
        }
    }
    Component {
        id: settingsFace
        AgentSettingsPane {
            settings: root.pane ? root.pane.settings : null
            theme: root.theme
        }
    }
    Component {
        id: memoryFace
        Memory.MemoryPane {
            pane: root.pane ? root.pane.memoryPane : null
            theme: root.theme
        }
    }

    Component {
        id: missingEngineFace
        Item {
            objectName: "missingEngineNotice"
            ColumnLayout {
                x: 16
                y: 16
                width: Math.min(560, parent.width) - 32
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "noticeTitle"
                        Layout.fillWidth: true
                        text: root.pane.noticeTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.theme.textPrimary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(14)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.pane.noticeBody
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                    }
                }
                InstallLine {
                    Layout.fillWidth: true
                    visible: root.pane.hasInstallCommand
                    line: root.pane.installLine
                    theme: root.theme
                }
            }
        }
    }

    Component {
        id: terminalFace
        ColumnLayout {
            objectName: "terminalOnlyArea"
            spacing: 0
            Rectangle {
                objectName: "terminalNotice"
                Layout.fillWidth: true
                Layout.preferredHeight: noticeRow.implicitHeight + 20
                color: Qt.rgba(root.theme.chipFill.r, root.theme.chipFill.g, root.theme.chipFill.b,
                               root.theme.chipFill.a * 0.6)
                RowLayout {
                    id: noticeRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    spacing: 8
                    Kit.SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        name: "terminal"
                        color: root.theme.textSecondary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.pane.terminalNotice
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(11.5)
                    }
                }
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: root.pane.hasHomeTabs ? homeArea : homeIdle
            }
        }
    }

    Component {
        id: homeArea
        PaneArea.TerminalPaneView {
            objectName: "homePaneArea"
            workspace: root.pane.homeWorkspace
            store: root.store
            isVisible: true
            hasConfigure: true
            theme: root.theme
            onConfigure: root.pane.launch()
            Component.onCompleted: if (root.paneDrag !== undefined && root.paneDrag !== null) paneDrag = root.paneDrag
        }
    }

    Component {
        id: homeIdle
        Item {
            objectName: "homeIdle"
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(360, parent.width)
                spacing: 14
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Kit.AgentLogo {
                        Layout.alignment: Qt.AlignHCenter
                        agent: root.pane.engine
                        size: 28
                        opacity: 0.9
                    }
                    Text {
                        objectName: "idleTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.pane.idleTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.theme.textPrimary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(14)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.pane.idleBody
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                    }
                }
                LaunchButton {
                    objectName: "idleLaunch"
                    Layout.alignment: Qt.AlignHCenter
                    size: Kit.PillButtonStyle.Regular
                }
            }
        }
    }
}
