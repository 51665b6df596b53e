import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit

// The sign-in sheet over the window: a dimmed cover and a card with the sign-in area. Idle,
// it offers "Sign in" ("Try again" after a failure, with the error above) and "Create
// account"; while a sign-in runs, it shows the step with Cancel, and "Open browser again"
// while the browser is awaited. Everything it shows and does is the model's; the panes
// behind it keep running.
Item {
    id: root
    property QtObject sheet: null
    property Kit.ThemePalette theme: Kit.Theme.palette

    visible: sheet !== null && sheet.shown
    z: 110
    onVisibleChanged: if (visible) card.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: root.theme.isDark ? Qt.rgba(0, 0, 0, 0.45) : Qt.rgba(0, 0, 0, 0.22)
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: card
        objectName: "signInSheetCard"
        anchors.centerIn: parent
        width: Math.min(420, root.width - 32)
        height: Math.max(88, area.implicitHeight) + 48
        radius: 14
        color: root.theme.background
        border.color: root.theme.panelStroke
        border.width: 1
        focus: true
        Keys.onEscapePressed: root.sheet.cancel()
        Keys.onReturnPressed: if (!root.sheet.inProgress) root.sheet.signIn()
        Keys.onEnterPressed: if (!root.sheet.inProgress) root.sheet.signIn()

        Item {
            id: area
            anchors.fill: parent
            anchors.margins: 24
            implicitHeight: root.sheet && root.sheet.inProgress ? progress.implicitHeight : idle.implicitHeight

            ColumnLayout {
                id: progress
                objectName: "signInProgress"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                spacing: 12
                visible: root.sheet !== null && root.sheet.inProgress
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 9
                    Kit.ActivitySpinner { color: root.theme.textSecondary; implicitWidth: 14; implicitHeight: 14 }
                    Text {
                        objectName: "signInProgressTitle"
                        text: root.sheet ? root.sheet.progressTitle : ""
                        textFormat: Text.PlainText
                        font.family: Kit.Theme.systemFontFamily
                        font.pointSize: Kit.Theme.fontPointSize(12.5)
                        font.weight: Font.Medium
                        color: root.theme.textPrimary
                    }
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    visible: text.length > 0
                    text: root.sheet ? root.sheet.progressSubtitle : ""
                    textFormat: Text.PlainText
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                    color: root.theme.textFaint
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    spacing: 8
                    Kit.ActionButton {
                        objectName: "signInReopen"
                        visible: root.sheet !== null && root.sheet.canReopenBrowser
                        kind: Kit.PillButtonStyle.Secondary
                        size: Kit.PillButtonStyle.Row
                        title: "Open browser again"
                        theme: root.theme
                        onClicked: root.sheet.openBrowserAgain()
                    }
                    Kit.ActionButton {
                        objectName: "signInCancel"
                        kind: Kit.PillButtonStyle.Secondary
                        size: Kit.PillButtonStyle.Row
                        title: "Cancel"
                        theme: root.theme
                        onClicked: root.sheet.cancel()
                    }
                }
            }

            ColumnLayout {
                id: idle
                objectName: "signInIdle"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                width: Math.min(380, parent.width)
                spacing: 11
                visible: root.sheet !== null && !root.sheet.inProgress

                Rectangle {
                    objectName: "signInError"
                    visible: root.sheet !== null && root.sheet.errorText.length > 0
                    Layout.fillWidth: true
                    implicitHeight: errorRow.implicitHeight + 20
                    radius: 6
                    color: Qt.rgba(root.theme.statusFailed.r, root.theme.statusFailed.g, root.theme.statusFailed.b, 0.12)
                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 8
                        Text {
                            Layout.alignment: Qt.AlignTop
                            text: "\u26A0"
                            font.pointSize: Kit.Theme.fontPointSize(11)
                            color: root.theme.statusFailed
                        }
                        Text {
                            objectName: "signInErrorText"
                            Layout.fillWidth: true
                            text: root.sheet ? root.sheet.errorText : ""
                            textFormat: Text.PlainText
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11.5)
                            lineHeight: 1.15
                            color: root.theme.textPrimary
                            wrapMode: Text.Wrap
                        }
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 256
                    Layout.maximumWidth: 256
                    spacing: 9
                    Kit.ActionButton {
                        objectName: "signInPrimary"
                        fullWidth: true
                        kind: Kit.PillButtonStyle.Primary
                        size: Kit.PillButtonStyle.Hero
                        title: root.sheet ? root.sheet.primaryTitle : ""
                        theme: root.theme
                        onClicked: root.sheet.signIn()
                    }
                    Kit.ActionButton {
                        objectName: "signInCreateAccount"
                        fullWidth: true
                        kind: Kit.PillButtonStyle.Secondary
                        size: Kit.PillButtonStyle.Hero
                        title: "Create account"
                        theme: root.theme
                        onClicked: root.sheet.createAccount()
                    }
                }
            }
        }
    }
}
