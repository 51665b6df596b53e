import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Plugins

// One plugin on the Plugins page: its logo, name and status line, and the pill that
// connects, cancels, reconnects or disconnects it. A key plugin's pill opens a small panel
// for pasting the key. The card changes no connection itself: every action is one call on
// the page model, and the card redraws from its model row.
//
// The typed key lives only in this card's field; it goes to the page exactly as typed.
Rectangle {
    id: card
    objectName: "pluginCard-" + key

    required property int index
    required property string key
    required property string name
    required property string vendor
    required property string summary
    required property string connectionState
    required property string statusLine
    required property bool failed
    required property bool connectable
    required property string control
    required property string controlTitle
    required property string controlAction
    required property string route
    required property bool keyPlugin
    required property string keyPlaceholder
    required property string keyHint
    required property string logoDark
    required property string logoLight
    required property string symbol
    required property string help
    required property string accessibleName
    required property string note
    required property string notice
    // A failure, read from the store's sentence, that the one status line would cut short.
    readonly property bool failureBelow: failed && failureMetrics.advanceWidth > statusLineText.width
    TextMetrics {
        id: failureMetrics
        text: card.failed ? card.statusLine : ""
        font: statusLineText.font
    }

    property PluginsPageModel page
    property Kit.ThemePalette theme: Kit.Theme.palette

    readonly property bool hovering: hover.hovered
    property bool editing: false
    readonly property bool keyPanelOpen: card.editing && card.keyPlugin
    readonly property bool connecting: card.connectionState === "connecting"
    readonly property string draftKey: keyField.text
    readonly property bool keyFocused: keyField.activeFocus
    readonly property bool canSubmit: !card.connecting && card.draftKey.trim().length > 0
    readonly property var spring: Kit.SpringMotion.parameters(0.18, 0.85)

    function beginEditing() {
        card.editing = true
        keyField.forceActiveFocus()
    }
    function submitKey() {
        if (card.draftKey.trim().length === 0)
            return
        card.page.connectWithKey(card.key, card.draftKey)
    }
    function cancelEditing() {
        card.editing = false
        keyField.clear()
        card.page.dismissFailure(card.key)
    }
    function pillConnect() {
        if (card.page && card.page.connectFromPill(card.key))
            card.beginEditing()
    }
    // Only a connection that came through closes the panel; a failure leaves the key in
    // place to correct.
    onConnectionStateChanged: {
        if (card.connectionState === "connected") {
            card.editing = false
            keyField.clear()
        }
    }

    implicitHeight: column.implicitHeight + 28
    radius: 10
    antialiasing: true
    color: card.hovering ? card.theme.hoverFill : card.theme.blockFill
    border.width: 1
    border.color: card.hovering || card.keyPanelOpen ? card.theme.panelStroke : card.theme.blockStroke

    Accessible.role: Accessible.Grouping
    Accessible.name: card.accessibleName
    Accessible.description: card.statusLine

    HoverHandler {
        id: hover
    }
    Kit.HelpTip {
        theme: card.theme
        text: card.help
        shown: card.hovering && !card.keyPanelOpen
        below: true
    }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10

        RowLayout {
            objectName: "cardHeader"
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                objectName: "iconTile"
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                radius: 7
                antialiasing: true
                // Apollo's mark is light ink, so its tile is dark in the light palette.
                color: card.key === "apollo" && !card.theme.isDark ? card.theme.textPrimary : card.theme.chipFill
                PluginLogoPicture {
                    id: logo
                    objectName: "logo"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    name: card.theme.isDark ? card.logoDark : card.logoLight
                }
                Kit.SymbolIcon {
                    objectName: "symbol"
                    visible: !logo.hasPicture
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    name: card.symbol
                    color: card.theme.textSecondary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    objectName: "cardName"
                    Layout.fillWidth: true
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: card.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(13)
                    font.weight: Font.DemiBold
                }
                Text {
                    id: statusLineText
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    // A failure too long for the line is told in full under the header.
                    text: card.failureBelow ? card.summary : card.statusLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: card.failed && !card.failureBelow ? card.theme.statusFailed : card.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                }
            }
            ConnectControl {
                id: pill
                visible: !card.keyPanelOpen
                Layout.preferredWidth: implicitWidth
                Layout.preferredHeight: 28
                theme: card.theme
                kind: card.control
                title: card.controlTitle
                action: card.controlAction
                onConnectClicked: card.pillConnect()
                onDisconnectClicked: card.page.disconnect(card.key)
            }
        }

        Text {
            objectName: "cardFailure"
            visible: card.failureBelow
            Layout.fillWidth: true
            text: visible ? card.statusLine : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: card.theme.statusFailed
            font: statusLineText.font
        }

        Text {
            objectName: "cardNotice"
            visible: card.notice !== ""
            Layout.fillWidth: true
            text: card.notice
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: card.theme.statusFailed
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)
        }

        Text {
            objectName: "cardNote"
            visible: card.note !== ""
            Layout.fillWidth: true
            text: card.note
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: card.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)
        }

        ColumnLayout {
            id: keyPanel
            objectName: "keyPanel"
            Layout.fillWidth: true
            spacing: 8
            visible: opacity > 0.01
            opacity: card.keyPanelOpen ? 1 : 0
            Behavior on opacity {
                enabled: !Kit.Theme.reduceMotion
                SpringAnimation {
                    spring: card.spring.spring
                    damping: card.spring.damping
                    mass: card.spring.mass
                    epsilon: 0.01
                }
            }

            Controls.TextField {
                id: keyField
                objectName: "keyField"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                echoMode: TextInput.Password
                enabled: !card.connecting
                leftPadding: 10
                rightPadding: 10
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: card.keyPlaceholder
                placeholderTextColor: card.theme.textFaint
                color: card.theme.textPrimary
                selectionColor: card.theme.accent
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12.5)
                font.weight: Font.Medium
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
                background: Rectangle {
                    radius: 6
                    antialiasing: true
                    color: card.theme.blockFill
                    border.width: 1
                    border.color: keyField.activeFocus ? card.theme.panelStroke : card.theme.blockStroke
                }
                Keys.onReturnPressed: card.submitKey()
                Keys.onEnterPressed: card.submitKey()
                Keys.onEscapePressed: card.cancelEditing()
            }
            Text {
                objectName: "keyHint"
                visible: card.keyHint !== ""
                Layout.fillWidth: true
                text: card.keyHint
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: card.theme.textFaint
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item {
                    Layout.fillWidth: true
                }
                Kit.ActionButton {
                    objectName: "cancelKey"
                    kind: Kit.PillButtonStyle.Secondary
                    size: Kit.PillButtonStyle.Row
                    theme: card.theme
                    title: "Cancel"
                    enabled: !card.connecting
                    onClicked: card.cancelEditing()
                }
                Kit.ActionButton {
                    id: connectButton
                    objectName: "connectKey"
                    kind: Kit.PillButtonStyle.Primary
                    size: Kit.PillButtonStyle.Row
                    theme: card.theme
                    enabled: card.canSubmit
                    label: Row {
                        spacing: 6
                        Kit.ActivitySpinner {
                            visible: card.connecting
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            dotSize: 2
                            color: connectButton.labelColor
                        }
                        Text {
                            objectName: "connectKeyTitle"
                            textFormat: Text.PlainText
                            text: card.connecting ? "Verifying" : "Connect"
                            color: connectButton.labelColor
                            font: connectButton.labelFont
                        }
                    }
                    onClicked: card.submitKey()
                }
            }
        }
    }
}
