import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Automation as Automation
import Qv.Plugins as Plugins
import Qv.Prompts as Prompts
import Qv.Skills as Skills

// The page area of a destination: a header (badge, title, one-line subtitle, and on the
// dashboard the running pill), a divider, then the destination's page. It keeps no state;
// a change of destination starts the new page afresh.
Item {
    id: root
    objectName: "destinationPane"
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The ContentBody: destination texts, planned capabilities and the dashboard's cards.
    property var body: null
    // The destination's raw value.
    property string destination
    // The window's ContentView, which hands the Plugins page the session's connection store
    // (read only once that page shows, so no other page opens the store).
    property var navigation: null
    signal focusRequested(string sessionID)

    readonly property var header: root.body ? root.body.destinationHeader(root.destination) : ({})
    // The session's prompt library, read only once the Prompts destination shows; without one
    // (no data folder) the destination shows its planned page.
    readonly property var promptStore: root.destination === "prompts" && root.navigation ? root.navigation.promptStore : null
    readonly property bool isDashboard: root.destination === "dashboard"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "destinationHeader"
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 10
            Rectangle {
                objectName: "destinationBadge"
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 6
                color: root.theme.chipFill
                antialiasing: true
                Kit.SymbolIcon {
                    anchors.centerIn: parent
                    width: 13
                    height: 13
                    name: root.header.icon || ""
                    color: root.theme.textSecondary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    objectName: "destinationTitle"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: root.header.title || ""
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "destinationSubtitle"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: root.header.subtitle || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
            Item { Layout.minimumWidth: 8 }
            RunningPill {
                visible: root.isDashboard
                theme: root.theme
                count: root.body && root.body.swarm ? root.body.swarm.workingCount : 0
            }
        }
        Rectangle {
            objectName: "destinationDivider"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.theme.blockStroke
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Keyed by destination, so coming back starts the page afresh.
            sourceComponent: root.isDashboard ? swarmComponent
                : root.destination === "skills" ? skillsComponent
                : root.destination === "plugins" ? pluginsComponent
                : root.destination === "prompts" && root.promptStore ? promptsComponent
                : root.destination === "routines" ? routinesComponent : plannedComponent
        }
    }

    Component {
        id: swarmComponent
        SwarmPage {
            theme: root.theme
            swarm: root.body ? root.body.swarm : null
            onFocusRequested: (sessionID) => root.focusRequested(sessionID)
        }
    }
    Component {
        id: skillsComponent
        Skills.SkillsPage {
            theme: root.theme
        }
    }
    Component {
        id: pluginsComponent
        Plugins.PluginsPage {
            theme: root.theme
            store: root.navigation ? root.navigation.pluginConnections : null
        }
    }
    Component {
        id: promptsComponent
        Prompts.PromptsPage {
            theme: root.theme
            store: root.promptStore
        }
    }
    Component {
        id: routinesComponent
        Automation.RoutinesPage {
            theme: root.theme
            navigation: root.navigation
        }
    }
    Component {
        id: plannedComponent
        PlannedPage {
            theme: root.theme
            capabilities: root.body ? root.body.plannedCapabilities(root.destination) : []
        }
    }
}
