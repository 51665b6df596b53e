import QtQuick
import Qv.Kit as Kit
import Qv.Panes
import Qv.PaneArea

// What a workspace without tabs shows on its pane surface: a header with the workspace's
// label and the new-pane button, a divider, and the empty-pane launcher below.
Kit.PaneSurface {
    id: root
    property TerminalPaneAreaModel area: null
    property bool hasConfigure: false
    signal configure()

    surfaceEnabled: area !== null && area.isVisible

    Item {
        anchors.fill: parent

        Item {
            id: header
            objectName: "emptyHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: Math.max(label.height, newPane.height) + 24

            Rectangle {
                id: label
                objectName: "workspaceLabel"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                // Symbol 11, spacing 6, the name, padded by 10 on each side; never under the
                // new-pane button.
                width: Math.max(0, Math.min(nameText.implicitWidth + 37, header.width - newPane.width - 32))
                height: nameText.implicitHeight + 10
                radius: height / 2
                color: root.theme.chipFill
                Kit.SymbolIcon {
                    id: workspaceSymbol
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    name: root.area ? root.area.workspace.icon : ""
                    color: root.theme.textSecondary
                }
                Text {
                    id: nameText
                    objectName: "workspaceName"
                    x: 27
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, label.width - 37)
                    textFormat: Text.PlainText
                    text: root.area ? root.area.workspace.displayName : ""
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12)
                    font.weight: Font.DemiBold
                    color: root.theme.textPrimary
                    elide: Text.ElideRight
                }
            }

            NewPaneButton {
                id: newPane
                objectName: "emptyNewPane"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                menu: root.area ? root.area.newPaneMenu : null
                theme: root.theme
            }
        }

        Rectangle {
            id: divider
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            height: 1
            color: root.theme.blockStroke
        }

        EmptyPaneView {
            objectName: "emptyPaneView"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            launcher: root.area ? root.area.launcher : null
            hasConfigure: root.hasConfigure
            theme: root.theme
            onConfigure: root.configure()
        }
    }
}
