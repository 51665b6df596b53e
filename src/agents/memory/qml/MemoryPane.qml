import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Memory

// The memory face of a standing agent: its notes (MEMORY.md) or what it knows about the user
// (USER.md) as entries under short headings, with editing in place, delete and one undo, an
// add field, the whole file as text, and a budget line against the file's cap. Every rule is
// the pane model's; this file lays it out.
Item {
    id: root
    objectName: "memoryPane"
    // A MemoryPaneModel.
    property var pane
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property bool raw: pane && pane.mode === "raw"

    MemoryPaneMenus {
        id: paneMenus
        pane: root.pane
        theme: root.theme
    }
    Kit.SecondaryClickReader {
        anchors.fill: parent
        onSecondaryClicked: (point, window) => paneMenus.openPaneMenu(point, window, root)
    }

    // Raw mode: the raw header, a divider and the whole file as text.
    ColumnLayout {
        anchors.fill: parent
        visible: root.raw
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "rawTitle"
                    textFormat: Text.PlainText
                    text: root.pane ? root.pane.rawTitle : ""
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "rawStatus"
                    Layout.fillWidth: true
                    visible: root.pane && root.pane.statusIsWarning
                    textFormat: Text.PlainText
                    text: root.pane ? root.pane.statusLine : ""
                    wrapMode: Text.Wrap
                    color: root.theme.warning
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                }
            }
            MindButton {
                objectName: "rawCancel"
                primary: false
                title: "Cancel"
                theme: root.theme
                onClicked: root.pane.cancelRaw()
            }
            MindButton {
                objectName: "rawSave"
                title: "Save"
                theme: root.theme
                onClicked: root.pane.saveRaw()
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: root.theme.separator }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: root.theme.blockFill
            Controls.ScrollView {
                anchors.fill: parent
                anchors.margins: 16
                Controls.TextArea {
                    objectName: "rawText"
                    textFormat: Text.PlainText
                    text: root.raw ? root.pane.draft : ""
                    wrapMode: TextEdit.Wrap
                    background: null
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.monospaceFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12)
                    onTextChanged: if (root.raw && text !== root.pane.draft) root.pane.draft = text
                }
            }
        }
    }

    // Browsing and editing: header, entries, add bar.
    ColumnLayout {
        anchors.fill: parent
        visible: !root.raw
        spacing: 0

        RowLayout {
            objectName: "memoryHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 18
            Layout.bottomMargin: 14
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 6
                RowLayout {
                    spacing: 14
                    Repeater {
                        model: ["memory", "user"]
                        Text {
                            required property string modelData
                            readonly property bool selected: root.pane && root.pane.target === modelData
                            objectName: "tab-" + modelData
                            Layout.alignment: Qt.AlignBaseline
                            textFormat: Text.PlainText
                            text: root.pane ? root.pane.tabText(modelData) : ""
                            color: selected ? root.theme.textPrimary : root.theme.textSecondary
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(selected ? 17 : 13.5)
                            font.weight: selected ? Font.DemiBold : Font.Medium
                            HoverHandler { id: tabHover }
                            TapHandler { onTapped: root.pane.selectTarget(modelData) }
                            Kit.HelpTip { text: root.pane ? root.pane.tabHelp(modelData) : ""; theme: root.theme; shown: tabHover.hovered }
                            Accessible.role: Accessible.PageTab
                            Accessible.name: root.pane ? root.pane.tabAccessible(modelData) : ""
                            Accessible.selected: selected
                        }
                    }
                }
                Text {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: root.pane ? root.pane.statusLine : ""
                    wrapMode: Text.Wrap
                    color: root.pane && root.pane.statusIsWarning ? root.theme.warning : root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12.5)
                }
            }
            ColumnLayout {
                id: budget
                Layout.alignment: Qt.AlignTop | Qt.AlignRight
                spacing: 6
                HoverHandler { id: budgetHover }
                Kit.HelpTip { text: root.pane ? root.pane.budgetTooltip : ""; theme: root.theme; shown: budgetHover.hovered }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    Text {
                        objectName: "undoButton"
                        visible: root.pane && root.pane.canUndo
                        text: "Undo"
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                        TapHandler { onTapped: root.pane.undo() }
                        Kit.HelpTip { id: undoTip; text: "Restore the last deleted entry"; theme: root.theme; shown: undoHover.hovered }
                        HoverHandler { id: undoHover; cursorShape: Qt.PointingHandCursor }
                    }
                    Kit.TabularText {
                        objectName: "countText"
                        text: root.pane ? root.pane.countText : ""
                        color: root.pane && root.pane.over ? root.theme.warning : root.theme.textFaint
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                    }
                    Text {
                        objectName: "rawButton"
                        text: "Raw"
                        color: root.theme.textSecondary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12)
                        TapHandler { onTapped: root.pane.beginRaw() }
                        Kit.HelpTip { text: "Edit the whole file as text"; theme: root.theme; shown: rawHover.hovered }
                        HoverHandler { id: rawHover; cursorShape: Qt.PointingHandCursor }
                    }
                }
                BudgetHairline {
                    objectName: "budgetHairline"
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredWidth: 108
                    Layout.preferredHeight: 3
                    fill: root.pane ? root.pane.hairlineFillFor(108) : 2
                    tint: root.pane && root.pane.over ? root.theme.warning : root.theme.textFaint
                    value: root.pane ? root.pane.hairlineValue : ""
                    theme: root.theme
                }
            }
        }

        ListView {
            id: list
            objectName: "memoryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            visible: root.pane && root.pane.hasEntries
            clip: true
            spacing: 2
            model: root.pane ? root.pane.rows : null
            boundsBehavior: Flickable.StopAtBounds
            delegate: MemoryEntryRow {
                width: list.width
                pane: root.pane
                menus: paneMenus
                theme: root.theme
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !list.visible
        }

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 16
            implicitHeight: addBar.implicitHeight
            Rectangle {
                id: addBar
                objectName: "addBar"
                width: Math.min(560, parent.width)
                implicitHeight: addRow.implicitHeight + 22
                radius: 10
                color: root.theme.blockFill
                border.width: 1
                border.color: addField.activeFocus ? root.theme.panelStroke : root.theme.blockStroke
                RowLayout {
                    id: addRow
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 11
                    anchors.bottomMargin: 11
                    spacing: 10
                    Controls.TextArea {
                        id: addField
                        objectName: "addField"
                        Layout.fillWidth: true
                        placeholderText: root.pane ? root.pane.addPlaceholder : ""
                        placeholderTextColor: root.theme.textFaint
                        textFormat: Text.PlainText
                        text: root.pane ? root.pane.newNote : ""
                        wrapMode: TextEdit.Wrap
                        background: null
                        padding: 0
                        color: root.theme.textPrimary
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12.5)
                        onTextChanged: if (root.pane && text !== root.pane.newNote) root.pane.newNote = text
                        onActiveFocusChanged: if (activeFocus) root.pane.focusAdd()
                        Keys.onReturnPressed: (event) => { root.pane.add(); event.accepted = true }
                        Keys.onEnterPressed: (event) => { root.pane.add(); event.accepted = true }
                    }
                    Rectangle {
                        objectName: "addButton"
                        Layout.alignment: Qt.AlignBottom
                        visible: root.pane && root.pane.showsAddButton
                        implicitWidth: 22
                        implicitHeight: 22
                        radius: 11
                        color: root.theme.accent
                        Kit.SymbolIcon {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            name: "arrow.up"
                            lineWidth: 3
                            color: root.theme.isDark ? Qt.rgba(10 / 255, 10 / 255, 10 / 255, 1) : "white"
                        }
                        TapHandler { onTapped: { if (root.pane.add()) addField.forceActiveFocus() } }
                        HoverHandler { id: addHover; cursorShape: Qt.PointingHandCursor }
                        Kit.HelpTip { text: "Add (\u21A9)"; theme: root.theme; shown: addHover.hovered }
                        Accessible.role: Accessible.Button
                        Accessible.name: "Add"
                    }
                }
            }
        }
    }
}
