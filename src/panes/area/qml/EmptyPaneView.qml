import QtQuick
import Qv.Kit as Kit
import Qv.PaneArea

// The launcher an empty workspace shows: a heading, the agents that can start now, the
// ones not installed behind a toggle, and the way to the launch wizard. Which agents go
// where, the texts and the launch are the launcher's; this file lays them out.
Item {
    id: root
    property EmptyPaneLauncher launcher: null
    property bool hasConfigure: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal configure()

    readonly property real available: Math.max(0, width - 32)
    readonly property real installedWidth: Math.min(available, 360)
    readonly property real missingWidth: Math.min(available, 480)
    readonly property bool hasProbed: launcher !== null && launcher.hasProbed
    readonly property bool showingAll: launcher !== null && launcher.showingAll
    readonly property var spring: Kit.SpringMotion.parameters(0.3, 0.85)

    // 0 hidden, 1 shown: the missing agents' grid and the chevron follow it together.
    property real reveal: showingAll ? 1 : 0
    Behavior on reveal {
        enabled: !Kit.Theme.reduceMotion
        SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: 0.002 }
    }

    Component.onCompleted: if (launcher) launcher.probe()

    // Centred while it fits; a short pane scrolls it instead of letting it run under the
    // header.
    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, stack.height + 24)
        boundsBehavior: Flickable.StopAtBounds
        interactive: stack.height + 24 > height
        clip: true

        Column {
            id: stack
            y: Math.max(12, (parent.height - height) / 2)
            width: parent.width
            spacing: 18

            Kit.SymbolIcon {
                objectName: "launcherSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 30
                height: 30
                name: "sparkles.rectangle.stack"
                color: root.theme.textFaint
                lineWidth: 1.25
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    objectName: "launcherHeading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: root.launcher ? root.launcher.heading : ""
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(15)
                    font.weight: Font.DemiBold
                    color: root.theme.textPrimary
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, root.available)
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Launch a coding agent \u2014 it runs in a real terminal inside this pane."
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12)
                    color: root.theme.textSecondary
                    width: Math.min(implicitWidth, root.available)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            Grid {
                id: installedGrid
                objectName: "installedGrid"
                readonly property int cardColumns: root.launcher ? root.launcher.installedColumns(root.available) : 1
                readonly property real cardWidth: (root.installedWidth - (cardColumns - 1) * spacing) / cardColumns
                anchors.horizontalCenter: parent.horizontalCenter
                columns: cardColumns
                spacing: 10
                opacity: root.hasProbed ? 1.0 : 0.45
                Behavior on opacity {
                    enabled: !Kit.Theme.reduceMotion
                    NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
                }
                Repeater {
                    model: root.launcher ? root.launcher.installedAgents : null
                    delegate: MouseArea {
                        id: startable
                        required property string agent
                        required property string displayName
                        objectName: "startable-" + agent
                        width: installedGrid.cardWidth
                        height: card.implicitHeight
                        enabled: root.hasProbed
                        cursorShape: Qt.PointingHandCursor
                        Accessible.role: Accessible.Button
                        Accessible.name: displayName
                        onClicked: root.launcher.launch(agent)
                        AgentCard {
                            id: card
                            anchors.fill: parent
                            agent: startable.agent
                            displayName: startable.displayName
                            installed: true
                            theme: root.theme
                        }
                    }
                }
            }

            MouseArea {
                id: toggle
                objectName: "missingToggle"
                visible: root.launcher !== null && root.launcher.missingAgents.count > 0
                anchors.horizontalCenter: parent.horizontalCenter
                width: toggleRow.implicitWidth
                height: toggleRow.implicitHeight
                cursorShape: Qt.PointingHandCursor
                onClicked: root.launcher.toggleShowingAll()
                Row {
                    id: toggleRow
                    spacing: 5
                    Kit.SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        name: "chevron.down"
                        rotation: 180 * root.reveal
                        color: root.theme.textFaint
                    }
                    Text {
                        objectName: "missingToggleText"
                        textFormat: Text.PlainText
                        text: root.launcher ? root.launcher.toggleText : ""
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(11)
                        font.weight: Font.Medium
                        color: root.theme.textFaint
                    }
                }
            }

            Item {
                id: missingHolder
                visible: toggle.visible && root.reveal > 0.001
                anchors.horizontalCenter: parent.horizontalCenter
                width: missingGrid.width
                height: missingGrid.height * Math.min(1, Math.max(0, root.reveal))
                clip: true
                opacity: Math.min(1, Math.max(0, root.reveal))
                Grid {
                    id: missingGrid
                    objectName: "missingGrid"
                    readonly property int cardColumns: root.launcher ? root.launcher.missingColumns(root.available) : 1
                    readonly property real cardWidth: (root.missingWidth - (cardColumns - 1) * spacing) / cardColumns
                    columns: cardColumns
                    spacing: 10
                    Repeater {
                        model: root.launcher ? root.launcher.missingAgents : null
                        delegate: Item {
                            id: missing
                            required property string agent
                            required property string displayName
                            required property string installHint
                            objectName: "missing-" + agent
                            width: missingGrid.cardWidth
                            height: missingCard.implicitHeight
                            AgentCard {
                                id: missingCard
                                anchors.fill: parent
                                agent: missing.agent
                                displayName: missing.displayName
                                installHint: missing.installHint
                                installed: false
                                theme: root.theme
                            }
                            HoverHandler { id: hintHover }
                            Kit.HelpTip {
                                text: missing.installHint
                                shown: hintHover.hovered
                                theme: root.theme
                            }
                        }
                    }
                }
            }

            MouseArea {
                objectName: "wizardLink"
                visible: root.hasConfigure
                anchors.horizontalCenter: parent.horizontalCenter
                width: wizardText.implicitWidth + 20
                height: wizardText.implicitHeight + 12
                cursorShape: Qt.PointingHandCursor
                hoverEnabled: true
                onClicked: root.configure()
                Text {
                    id: wizardText
                    anchors.centerIn: parent
                    text: "Launch more than one\u2026"
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                    font.weight: Font.Medium
                    color: root.theme.accent
                }
                Kit.HelpTip {
                    text: "Open the launch wizard"
                    shown: parent.containsMouse
                    theme: root.theme
                }
            }
        }
    }
}
