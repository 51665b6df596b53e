import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Prompts

// The Prompts destination: the empty state, the list of saved prompts, or the editor in its
// place, with the notice strip over the top and the delete question over the page. Every
// state and action is the page model's; this file only lays them out.
Item {
    id: root
    objectName: "promptsPage"
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The session's PromptLibraryStore.
    property alias store: pageModel.store
    readonly property alias model: pageModel

    PromptsPageModel {
        id: pageModel
        theme: root.theme
    }

    // Empty state.
    Item {
        objectName: "promptsEmptyState"
        anchors.fill: parent
        visible: !pageModel.isEditorOpen && pageModel.count === 0
        ColumnLayout {
            width: Math.min(440, parent.width - 40)
            anchors.centerIn: parent
            spacing: 14
            Kit.SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                name: "text.quote"
                color: root.theme.textFaint
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("No saved prompts yet")
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(14)
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Keep the prompts you reuse, then copy one whenever you need it in a chat, document, or another app.")
                color: root.theme.textSecondary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12)
            }
            Kit.ActionButton {
                objectName: "emptyNewPromptButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 160
                kind: Kit.PillButtonStyle.Primary
                title: "New prompt"
                enabled: !pageModel.isReadOnly && !pageModel.isSaving
                theme: root.theme
                onClicked: pageModel.beginCreating()
            }
        }
    }

    // The list.
    Controls.ScrollView {
        id: scroller
        objectName: "promptsList"
        anchors.fill: parent
        visible: !pageModel.isEditorOpen && pageModel.count > 0
        contentWidth: availableWidth
        Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AlwaysOff
        Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

        Item {
            width: scroller.availableWidth
            implicitHeight: listColumn.implicitHeight + 36 + (strip.visible ? strip.height : 0)
            ColumnLayout {
                id: listColumn
                width: Math.min(760, parent.width - 36)
                x: (parent.width - width) / 2
                y: 18 + (strip.visible ? strip.height : 0)
                spacing: 10
                Kit.ActionButton {
                    objectName: "newPromptButton"
                    Layout.alignment: Qt.AlignRight
                    kind: Kit.PillButtonStyle.Secondary
                    size: Kit.PillButtonStyle.Row
                    title: "New prompt"
                    icon: "plus"
                    enabled: !pageModel.isReadOnly && !pageModel.isSaving
                    theme: root.theme
                    onClicked: pageModel.beginCreating()
                }
                Kit.CardList {
                    Layout.fillWidth: true
                    theme: root.theme
                    dividerInset: 14
                    model: pageModel.prompts
                    delegate: PromptRow {
                        width: listColumn.width
                        page: pageModel
                        theme: root.theme
                    }
                }
            }
        }
    }

    PromptEditor {
        id: editor
        anchors.fill: parent
        anchors.topMargin: strip.visible ? strip.height : 0
        visible: pageModel.isEditorOpen
        page: pageModel
        theme: root.theme
    }

    // The notice strip: over the top of whatever shows, never pushing it down.
    Rectangle {
        id: strip
        objectName: "promptsNoticeStrip"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: pageModel.visibleError !== ""
        height: Math.max(34, stripRow.implicitHeight + 10)
        z: 10
        color: root.theme.isDark ? Qt.rgba(20 / 255, 20 / 255, 20 / 255, 1) : Qt.rgba(250 / 255, 250 / 255, 250 / 255, 1)
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: root.theme.blockStroke
        }
        RowLayout {
            id: stripRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            Kit.SymbolIcon {
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
                name: "exclamationmark.triangle.fill"
                color: root.theme.warning
            }
            Text {
                objectName: "promptsNoticeText"
                Layout.fillWidth: true
                text: pageModel.visibleError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.theme.warning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
                font.weight: Font.Medium
            }
            Text {
                objectName: "promptsNoticeDismiss"
                text: qsTr("Dismiss")
                color: root.theme.warning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11.5)
                font.weight: Font.Medium
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Dismiss prompt library error")
                Accessible.description: pageModel.visibleError
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pageModel.dismissError()
                }
            }
        }
    }

    Kit.ConfirmationSheet {
        objectName: "promptsDeleteQuestion"
        namePrefix: "promptsDelete"
        anchors.fill: parent
        shown: pageModel.isConfirmingDelete
        theme: root.theme
        title: pageModel.deleteQuestion
        message: qsTr("This removes the saved copy. Anything you already pasted stays where it is.")
        confirmTitle: qsTr("Delete")
        cancelTitle: qsTr("Cancel")
        onConfirmed: pageModel.confirmDelete()
        onCancelled: pageModel.cancelDelete()
    }
}
