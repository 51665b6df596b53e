import QtQuick
import QtQuick.Layouts
import Qv.Kit
import Qv.Files

// The bar over the editor's bottom edge after a save failed: why, and the ways on. A failure
// that may pass offers Try Again; a disk that moved on under the edits (changed or deleted)
// offers Save Anyway instead, since trying again would only fail the same way.
Rectangle {
    id: root

    property string message
    property bool canRetry: true
    property bool canOverwrite: false
    property ThemePalette theme: Theme.palette
    signal retry()
    signal overwrite()
    signal saveAs()
    signal revert()

    color: Qt.rgba(theme.background.r, theme.background.g, theme.background.b, 0.94)
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        SymbolIcon {
            objectName: "saveErrorSymbol"
            name: "exclamationmark.triangle.fill"
            color: root.theme.statusFailed
            lineWidth: 2.5
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
        }
        Text {
            objectName: "saveErrorText"
            Layout.fillWidth: true
            text: "Couldn't save \u2014 " + root.message
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.theme.textPrimary
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11)
        }
        ActionButton {
            objectName: "tryAgain"
            visible: root.canRetry
            title: "Try Again"
            kind: PillButtonStyle.Primary
            size: PillButtonStyle.Row
            theme: root.theme
            onClicked: root.retry()
        }
        ActionButton {
            objectName: "saveAnyway"
            visible: root.canOverwrite
            title: "Save Anyway"
            kind: PillButtonStyle.Primary
            size: PillButtonStyle.Row
            theme: root.theme
            onClicked: root.overwrite()
        }
        ActionButton {
            objectName: "saveAs"
            title: "Save As\u2026"
            kind: PillButtonStyle.Secondary
            size: PillButtonStyle.Row
            theme: root.theme
            onClicked: root.saveAs()
        }
        ActionButton {
            objectName: "revert"
            title: "Revert"
            kind: PillButtonStyle.Secondary
            size: PillButtonStyle.Row
            theme: root.theme
            onClicked: root.revert()
        }
    }
}
