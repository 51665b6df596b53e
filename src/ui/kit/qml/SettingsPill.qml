import QtQuick
import Qv.Kit

// A small pill button filling the settings control column (104 × 28). The two kinds are two
// separate buttons: changing the kind replaces the button, so its hover starts afresh.
Item {
    id: root
    property int kind: PillButtonStyle.Primary
    property string title
    property ThemePalette theme: Theme.palette
    property int pointerHost: ClickablePointer.KeyWindow
    // The button in place, for a caller that needs to reach it.
    readonly property Item button: loader.item
    signal clicked()

    implicitWidth: 104
    implicitHeight: loader.item ? loader.item.implicitHeight : 28

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.kind === PillButtonStyle.Primary ? primaryButton : secondaryButton
    }

    Component {
        id: primaryButton
        ActionButton {
            objectName: "primaryPill"
            kind: PillButtonStyle.Primary
            size: PillButtonStyle.Row
            fullWidth: true
            title: root.title
            theme: root.theme
            enabled: root.enabled
            pointerHost: root.pointerHost
            onClicked: root.clicked()
        }
    }
    Component {
        id: secondaryButton
        ActionButton {
            objectName: "secondaryPill"
            kind: PillButtonStyle.Secondary
            size: PillButtonStyle.Row
            fullWidth: true
            title: root.title
            theme: root.theme
            enabled: root.enabled
            pointerHost: root.pointerHost
            onClicked: root.clicked()
        }
    }
}
