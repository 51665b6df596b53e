import QtQuick
import Qv.Kit
import Qv.Panes
import Qv.Chat

// The message box at the foot of a chat: one rounded card holding the attachment chips with
// their error line, the editor with its placeholder, and the footer. Every rule lives in
// `composer`; this file only lays it out.
//
// The footer keeps two slots: `pickers` (the provider, model, trait and mode pickers and the
// plan toggle, drawn in `pickerStyle`) on the leading side, and `actions` (an owner's extra
// actions) on the trailing side, after the usage label and before the voice controls and
// the send or stop button. The mention menu goes into `mentionMenu`, which the composer
// shows above or below the card; by default it is the composer's own menu of agents,
// folders and files.
Item {
    id: root
    objectName: "chatComposerView"
    required property ComposerViewModel composer
    property ThemePalette theme: Theme.palette
    property alias pickers: pickerSlot.data
    property alias actions: actionSlot.data
    property Component mentionMenu: defaultMentionMenu
    // The card, against which the pickers place their floating panels.
    readonly property Item panelBoundary: card
    // The composer's own pickers (tool, model, options or reasoning effort, run mode, plan),
    // each shown only where the owner's configuration and callbacks allow it; an owner that
    // draws its own pickers turns them off.
    property bool builtInPickers: true
    // The pickers' widths drawn "full", "compact" and "icons", when the owner's pickers change
    // with the style; the adaptive footer then picks its arrangement from them. The built-in
    // pickers give theirs, measured in each style.
    property var pickerIdealWidths: builtInPickers && pickerMeasures.full > 0
        ? [pickerMeasures.full, pickerMeasures.compact, pickerMeasures.icons] : []
    // "full", "compact" or "icons": how much room the footer gives the pickers.
    readonly property string pickerStyle: ["full", "compact", "icons", "icons"][footer.choice]
    // The window's dictation controller; none (and no voice controls) unless one is handed down.
    property DictationController dictation: DictationKey.dictation
    readonly property color cardColor: theme.isDark ? Qt.rgba(28 / 255, 28 / 255, 28 / 255, 1) : "white"

    implicitWidth: 720
    implicitHeight: stack.implicitHeight

    Component.onCompleted: composer.appear()

    Component {
        id: defaultMentionMenu
        FileMentionMenu {
            controller: root.composer.mentions
            theme: root.theme
            onHighlight: (row) => root.composer.mentions.select(row)
            onAccept: (row) => root.composer.insertMentionAt(row)
        }
    }

    Column {
        id: stack
        width: Math.min(root.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Loader {
            objectName: "mentionMenuAbove"
            width: parent.width
            active: root.composer.mentionMenuShown && root.composer.mentionMenuAbove && root.mentionMenu !== null
            visible: active
            sourceComponent: root.mentionMenu
        }

        Item {
            id: card
            objectName: "composerCard"
            width: parent.width
            height: cardColumn.implicitHeight

            SoftShadow {
                y: 4
                width: card.width
                height: card.height
                radius: 12
                blur: 8
                color: Qt.rgba(0, 0, 0, root.theme.isDark ? 0.3 : 0.08)
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                antialiasing: true
                color: root.cardColor
            }
            ComposerFileDropArea {
                objectName: "composerDropArea"
                anchors.fill: parent
                composer: root.composer
                armed: PaneDropTargetsEnabledKey.enabled
            }

            Column {
                id: cardColumn
                width: parent.width

                Column {
                    objectName: "attachmentsSection"
                    width: parent.width
                    visible: root.composer.attachmentCount > 0 || root.composer.attachmentError !== ""
                    topPadding: 10
                    spacing: 6

                    Flickable {
                        objectName: "chipStrip"
                        width: parent.width
                        height: 28
                        visible: root.composer.attachmentCount > 0
                        contentWidth: chipRow.implicitWidth
                        contentHeight: 28
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        Row {
                            id: chipRow
                            leftPadding: 18
                            rightPadding: 18
                            spacing: 6
                            Repeater {
                                model: root.composer.attachmentChips
                                delegate: LocalAttachmentChip {
                                    required property int index
                                    required property var model
                                    path: model.path
                                    displayName: model.displayName
                                    isDirectory: model.isDirectory
                                    symbol: model.symbol
                                    theme: root.theme
                                    removable: true
                                    onRemoveRequested: root.composer.removeAttachmentAt(index)
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "attachmentError"
                        x: 18
                        width: parent.width - 36
                        visible: root.composer.attachmentError !== ""
                        text: root.composer.attachmentError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: root.theme.statusFailed
                        font.family: Theme.systemFontFamily
                        font.pointSize: Theme.fontPointSize(10.5)
                    }
                }

                Item {
                    objectName: "editorArea"
                    width: parent.width
                    height: 16 + editor.height + 10

                    Text {
                        objectName: "placeholder"
                        x: 18
                        y: 16
                        width: parent.width - 36
                        visible: root.composer.showsPlaceholder
                        text: root.composer.placeholder
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.theme.textSecondary
                        font: editor.textEdit.font
                    }
                    ChatTextEditor {
                        id: editor
                        x: 18
                        y: 16
                        width: parent.width - 36
                        height: root.composer.editorFrameHeight
                        composer: root.composer
                        theme: root.theme
                    }
                }

                Item {
                    id: footer
                    objectName: "composerFooter"
                    width: parent.width
                    readonly property real offered: width - 24
                    // Each arrangement's ideal width: from the owner's widths of the pickers in
                    // each style when it gives them, else from the pickers as drawn now.
                    readonly property bool knowsStyles: root.pickerIdealWidths.length === 3
                    function sideBySide(style) {
                        return knowsStyles ? root.pickerIdealWidths[style] + 16 + actionRow.implicitWidth
                                           : footerLayout.sideBySideWidth
                    }
                    readonly property real stackedWidth: knowsStyles
                        ? Math.max(root.pickerIdealWidths[2], actionRow.implicitWidth) : footerLayout.stackedWidth
                    readonly property int choice: root.composer.adaptiveFooter
                        ? root.composer.chooseFooter([sideBySide(0), sideBySide(1), sideBySide(2), stackedWidth], offered)
                        : root.composer.chooseFooter([sideBySide(0)], offered)
                    readonly property bool stacked: choice === 3
                    height: 4 + Math.max(28, footerLayout.implicitHeight) + 12

                    ComposerFooterLayout {
                        id: footerLayout
                        x: 12
                        y: 4
                        width: footer.offered
                        stacked: footer.stacked
                        chips: pickerSlot
                        actions: actionRow
                    }
                    Row {
                        id: pickerSlot
                        objectName: "pickerSlot"
                        height: 28
                        spacing: 4

                        ComposerPickerRowView {
                            objectName: "builtInPickers"
                            visible: root.builtInPickers
                            composer: root.composer
                            style: root.pickerStyle
                            theme: root.theme
                            panelBoundary: card
                        }
                    }
                    // The built-in pickers in each style, never seen, so the footer can choose
                    // its arrangement before drawing one.
                    Item {
                        id: pickerMeasures
                        readonly property real full: root.builtInPickers ? measureFull.implicitWidth : 0
                        readonly property real compact: root.builtInPickers ? measureCompact.implicitWidth : 0
                        readonly property real icons: root.builtInPickers ? measureIcons.implicitWidth : 0
                        opacity: 0
                        enabled: false
                        z: -1
                        ComposerPickerRowView { id: measureFull; composer: root.composer; style: "full" }
                        ComposerPickerRowView { id: measureCompact; composer: root.composer; style: "compact" }
                        ComposerPickerRowView { id: measureIcons; composer: root.composer; style: "icons" }
                    }
                    Row {
                        id: actionRow
                        objectName: "actionRow"
                        spacing: 0

                        Item {
                            objectName: "usageLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.composer.usageLabel !== ""
                            width: visible ? usage.implicitWidth + 8 : 0
                            height: 28
                            TabularText {
                                id: usage
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.composer.usageLabel
                                color: root.theme.textFaint
                                font.family: Theme.systemFontFamily
                                font.pointSize: Theme.fontPointSize(10.5)
                            }
                            MouseArea {
                                id: usageHover
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.NoButton
                            }
                            HelpTip {
                                theme: root.theme
                                text: "Tokens this thread"
                                shown: usageHover.containsMouse
                            }
                        }
                        Row {
                            id: actionSlot
                            objectName: "actionSlot"
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                        }
                        // Only where the window hands down its dictation controller.
                        Item {
                            objectName: "voiceSlot"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.dictation !== null
                            width: visible ? voice.implicitWidth + 8 : 0
                            height: 32
                            VoiceControls {
                                id: voice
                                dictation: root.dictation
                                surface: root.cardColor
                                theme: root.theme
                                onTranscript: function(text) { root.composer.insertTranscript(text) }
                            }
                        }
                        StopButton {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.composer.busy
                            theme: root.theme
                            onClicked: root.composer.stop()
                        }
                        SendButton {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !root.composer.busy
                            enabled: root.composer.canSend
                            theme: root.theme
                            onClicked: root.composer.submit()
                        }
                    }
                }
            }

            // The border, above the content: stronger while focused, accent and doubled while
            // files hover over the card.
            Rectangle {
                objectName: "cardBorder"
                anchors.fill: parent
                radius: 12
                antialiasing: true
                color: "transparent"
                border.width: root.composer.fileDropTargeted ? 2 : 1
                border.color: root.composer.fileDropTargeted
                    ? root.theme.accent
                    : root.composer.focused
                        ? Qt.rgba(root.theme.accent.r, root.theme.accent.g, root.theme.accent.b, 0.55)
                        : root.theme.blockStroke
                Behavior on border.color {
                    enabled: !Theme.reduceMotion
                    ColorAnimation { duration: 160; easing.type: Easing.OutCubic }
                }
            }
            ComposerDropHighlight {
                anchors.fill: parent
                theme: root.theme
                visible: root.composer.fileDropTargeted
            }
        }

        Loader {
            objectName: "mentionMenuBelow"
            width: parent.width
            active: root.composer.mentionMenuShown && !root.composer.mentionMenuAbove && root.mentionMenu !== null
            visible: active
            sourceComponent: root.mentionMenu
        }
    }
}
