import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import QtQuick.Controls
import Qv.Kit as Kit
import Qv.Memory as Memory
import Qv.Skills

// An agent's own skills: the list (with the "Add starter" menu), the empty state, or the open
// skill under its bar; the delete and overwrite confirmations. Every value and action is the
// pane model's (AgentSkillsModel); this file lays it out.
Item {
    id: root
    objectName: "agentSkillsPane"
    // An AgentSkillsModel.
    property var pane
    property Kit.ThemePalette theme: Kit.Theme.palette

    Component.onCompleted: if (root.pane) root.pane.appear()

    AgentSkillMenus {
        id: menus
        pane: root.pane
        theme: root.theme
    }

    Loader {
        anchors.fill: parent
        sourceComponent: !root.pane ? null
                       : root.pane.face === "detail" ? detailFace
                       : root.pane.face === "empty" ? emptyFace : listFace
    }

    component AddStarterMenu: Item {
        id: menu
        objectName: "addStarterMenu"
        implicitWidth: button.implicitWidth
        implicitHeight: button.implicitHeight
        Kit.ActionButton {
            id: button
            kind: Kit.PillButtonStyle.Secondary
            size: Kit.PillButtonStyle.Row
            icon: "plus"
            title: "Add starter"
            theme: root.theme
            onClicked: popup.open()
            HoverHandler { id: addHover }
            Kit.HelpTip {
                text: root.pane.addStarterTooltip
                theme: root.theme
                shown: addHover.hovered && !popup.visible
            }
        }
        Controls.Popup {
            id: popup
            objectName: "starterPopup"
            y: button.height + 4
            x: button.width - width
            width: 300
            padding: 6
            background: Rectangle {
                radius: 10
                color: root.theme.panelFill
                border.width: 1
                border.color: root.theme.panelStroke
            }
            contentItem: Column {
                spacing: 2
                Repeater {
                    model: root.pane.availableStarters
                    delegate: Item {
                        id: starter
                        required property var modelData
                        width: 288
                        height: starterText.implicitHeight + 12
                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: starterArea.containsMouse ? root.theme.hoverFill : "transparent"
                        }
                        Column {
                            id: starterText
                            x: 8
                            y: 6
                            width: parent.width - 16
                            Text {
                                width: parent.width
                                text: starter.modelData.title
                                textFormat: Text.PlainText
                                color: root.theme.textPrimary
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(12)
                                font.weight: Font.Medium
                            }
                            Text {
                                width: parent.width
                                text: starter.modelData.summary
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: root.theme.textSecondary
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(10.5)
                            }
                        }
                        Kit.RoundedHitArea {
                            id: starterArea
                            anchors.fill: parent
                            radius: 6
                            onClicked: {
                                popup.close()
                                root.pane.addStarter(starter.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: listFace
        Flickable {
            id: flick
            objectName: "skillList"
            clip: true
            contentHeight: listColumn.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: listColumn
                x: Math.max(20, (flick.width - width) / 2)
                y: 20
                width: Math.min(640, flick.width - 40)
                spacing: 12
                AddStarterMenu {
                    Layout.alignment: Qt.AlignRight
                    visible: root.pane.availableStarters.length > 0
                }
                Kit.CardList {
                    Layout.fillWidth: true
                    theme: root.theme
                    dividerInset: 14
                    model: root.pane.rows
                    delegate: LearnedSkillRow {
                        width: parent ? parent.width : 0
                        theme: root.theme
                        onOpenRequested: root.pane.open(key)
                        onMenuRequested: function(point, window) { menus.openRowMenu(key, point, window, this) }
                    }
                }
            }
        }
    }

    Component {
        id: emptyFace
        Item {
            objectName: "skillsEmptyState"
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 40)
                spacing: 10
                Kit.SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    name: "wand.and.stars"
                    color: root.theme.textFaint
                    lineWidth: 1.5
                }
                Text {
                    objectName: "emptyTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.pane.emptyTitle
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
                    text: root.pane.emptyBody
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12)
                }
                AddStarterMenu {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    visible: root.pane.availableStarters.length > 0
                }
            }
        }
    }

    Component {
        id: detailFace
        ColumnLayout {
            objectName: "skillDetailFace"
            spacing: 0
            RowLayout {
                objectName: "detailBar"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 8
                Item {
                    objectName: "backButton"
                    implicitWidth: backRow.implicitWidth + 8
                    implicitHeight: 24
                    Row {
                        id: backRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 4
                        spacing: 4
                        Kit.SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 11
                            height: 11
                            name: "chevron.left"
                            color: root.theme.textSecondary
                        }
                        Text {
                            text: "Skills"
                            textFormat: Text.PlainText
                            color: root.theme.textSecondary
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(12)
                            font.weight: Font.DemiBold
                        }
                    }
                    Kit.RoundedHitArea {
                        id: backArea
                        anchors.fill: parent
                        radius: 6
                        onClicked: root.pane.back()
                    }
                    Kit.HelpTip { text: "Back to the list"; theme: root.theme; shown: backArea.containsMouse }
                }
                Item { Layout.fillWidth: true }
                Text {
                    id: failure
                    objectName: "writeFailure"
                    Layout.maximumWidth: 360
                    visible: root.pane.writeFailure.length > 0
                    text: root.pane.writeFailure
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    color: root.theme.warning
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                    HoverHandler { id: failureHover }
                    Kit.HelpTip { text: failure.text; theme: root.theme; shown: failureHover.hovered && failure.truncated }
                }
                Kit.ChromeButton {
                    objectName: "deleteButton"
                    visible: !root.pane.editing
                    icon: "trash"
                    help: "Delete this skill"
                    theme: root.theme
                    onClicked: root.pane.requestDelete()
                }
                Memory.MindButton {
                    objectName: root.pane.editing ? "cancelButton" : "editButton"
                    primary: false
                    title: root.pane.editing ? "Cancel" : "Edit"
                    theme: root.theme
                    onClicked: root.pane.editing ? root.pane.cancelEdit() : root.pane.beginEdit()
                }
                Memory.MindButton {
                    objectName: "saveButton"
                    visible: root.pane.editing
                    primary: true
                    title: "Save"
                    theme: root.theme
                    onClicked: root.pane.save()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: root.theme.blockStroke
            }
            SkillDetail {
                Layout.fillWidth: true
                Layout.fillHeight: true
                pane: root.pane
                theme: root.theme
            }
        }
    }

    Kit.ConfirmationSheet {
        id: deleteSheet
        objectName: "deleteConfirmation"
        anchors.fill: parent
        theme: root.theme
        namePrefix: "delete"
        shown: root.pane ? root.pane.confirmingDelete : false
        title: root.pane ? root.pane.deleteTitle : ""
        message: root.pane ? root.pane.deleteMessage : ""
        onConfirmed: root.pane.confirmDelete()
        onCancelled: root.pane.cancelDelete()
    }

    Kit.ConfirmationSheet {
        id: overwriteSheet
        objectName: "overwriteConfirmation"
        anchors.fill: parent
        theme: root.theme
        cardWidth: 560
        namePrefix: "overwrite"
        shown: root.pane ? root.pane.confirmingOverwrite : false
        title: "SKILL.md changed on disk"
        message: "This is the file on disk now. Overwrite it with your edit, or cancel and keep editing."
        confirmTitle: "Overwrite"
        onConfirmed: root.pane.confirmOverwrite()
        onCancelled: root.pane.cancelOverwrite()
        Controls.ScrollView {
            width: parent.width
            height: Math.min(240, diskText.implicitHeight + 4)
            background: Rectangle { radius: 6; color: root.theme.blockFill }
            Controls.TextArea {
                id: diskText
                objectName: "diskText"
                textFormat: Text.PlainText
                text: root.pane ? root.pane.diskText : ""
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: root.theme.textPrimary
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
                background: null
            }
        }
    }
}
