import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Automation

// The Routines destination: every agent's routines in one list (enabled first, by next run),
// the new-routine form in its place while composing, the empty state, and the delete
// confirmation. Every rule is the page model's; the window attaches it to the stores.
Item {
    id: root
    objectName: "routinesPage"
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The window's ContentView, which attaches the model to the routine, profile and chat
    // stores and answers open-last-run and run-now.
    property var navigation: null
    readonly property alias model: pageModel

    RoutinesPageModel {
        id: pageModel
    }
    RoutineRowMenu {
        id: rowMenu
        page: pageModel
        theme: root.theme
    }

    Component.onCompleted: if (root.navigation) root.navigation.attachRoutinesPage(pageModel)
    onNavigationChanged: if (root.navigation) root.navigation.attachRoutinesPage(pageModel)

    Loader {
        anchors.fill: parent
        active: pageModel.composing
        visible: active
        sourceComponent: NewRoutineForm {
            theme: root.theme
            form: pageModel.form
        }
    }

    // The empty state: not scrollable, centred in the page inset by 20.
    Item {
        objectName: "routinesEmpty"
        anchors.fill: parent
        anchors.margins: 20
        visible: !pageModel.composing && pageModel.isEmpty
        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(420, parent.width)
            spacing: 14
            Kit.SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                name: "clock.arrow.circlepath"
                color: root.theme.textFaint
            }
            Text {
                objectName: "routinesEmptyTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "No routines yet"
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(14)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "routinesEmptyText"
                Layout.fillWidth: true
                text: pageModel.emptyText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
            Kit.ActionButton {
                objectName: "routinesEmptyNew"
                visible: pageModel.hasAgents
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 160
                Layout.maximumWidth: 160
                fullWidth: true
                kind: Kit.PillButtonStyle.Primary
                size: Kit.PillButtonStyle.Regular
                title: "New routine"
                theme: root.theme
                onClicked: pageModel.beginComposing()
            }
        }
    }

    Controls.ScrollView {
        id: scroller
        objectName: "routinesList"
        anchors.fill: parent
        visible: !pageModel.composing && !pageModel.isEmpty
        contentWidth: availableWidth
        Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AlwaysOff
        Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

        Item {
            width: scroller.availableWidth
            implicitHeight: column.implicitHeight + 36

            ColumnLayout {
                id: column
                // At most 720 wide with its padding, centred in the pageModel.
                width: Math.min(720, parent.width) - 36
                x: (parent.width - Math.min(720, parent.width)) / 2 + 18
                y: 18
                spacing: 10

                Kit.ActionButton {
                    objectName: "routinesNew"
                    Layout.alignment: Qt.AlignRight
                    kind: Kit.PillButtonStyle.Secondary
                    size: Kit.PillButtonStyle.Row
                    title: "New routine"
                    icon: "plus"
                    enabled: pageModel.hasAgents
                    theme: root.theme
                    onClicked: pageModel.beginComposing()
                }
                // A failed save or a read-only store, until the next good save.
                Rectangle {
                    objectName: "routinesWarning"
                    visible: pageModel.warning.length > 0
                    Layout.fillWidth: true
                    implicitHeight: warningText.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.14)
                    border.width: 1
                    border.color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.45)
                    antialiasing: true
                    Text {
                        id: warningText
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8; leftMargin: 10 }
                        text: pageModel.warning
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.theme.textPrimary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(11)
                    }
                }
                Kit.CardList {
                    id: list
                    objectName: "routineList"
                    Layout.fillWidth: true
                    theme: root.theme
                    dividerInset: 14
                    model: pageModel.rows
                    delegate: RoutineRow {
                        width: list.width
                        theme: root.theme
                        page: pageModel
                        menu: rowMenu
                    }
                }
            }
        }
    }

    RoutineDeleteDialog {
        objectName: "routineDeleteDialog"
        anchors.fill: parent
        page: pageModel
        theme: root.theme
    }
}
