import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// The address bar of a browser pane: the page's address as text, a text field after one
// click, a turning symbol while the page loads, and Reload or Stop at its end. What it does
// lives in its BrowserAddressDraft; this file lays it out.
Item {
    id: root
    objectName: "browserAddressField"
    property BrowserSession session
    property string paneID
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias draft: draftState
    readonly property bool fieldHasFocus: draftState.fieldFocused

    implicitHeight: 22
    height: 22

    BrowserAddressDraft {
        id: draftState
        session: root.session
    }
    Component.onCompleted: draftState.appear()

    Rectangle {
        objectName: "addressBackground"
        anchors.fill: parent
        radius: 6
        antialiasing: true
        color: root.fieldHasFocus ? root.theme.blockFill : root.theme.chipFill
        border.width: root.fieldHasFocus ? 1 : 0
        border.color: Qt.rgba(root.theme.accent.r, root.theme.accent.g, root.theme.accent.b, 0.55)
    }

    Kit.SymbolIcon {
        id: status
        objectName: "addressStatus"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 11
        height: 11
        name: draftState.statusSymbol
        color: root.theme.textFaint
        lineWidth: 2.5
        RotationAnimator on rotation {
            objectName: "loadingRotation"
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            // A page loading in a hidden pane turns nothing on screen.
            running: draftState.isLoading && status.visible
            onRunningChanged: if (!running) status.rotation = 0
        }
    }

    Item {
        id: middle
        x: status.x + status.width + 5
        width: Math.max(0, action.x - 5 - x)
        height: parent.height

        Text {
            objectName: "addressText"
            anchors.fill: parent
            visible: !draftState.editing
            verticalAlignment: Text.AlignVCenter
            text: draftState.address !== "" ? draftState.address : "Address or search"
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: draftState.address !== "" ? root.theme.textPrimary : root.theme.textFaint
            font.family: Kit.Theme.monospaceFontFamily
            font.pointSize: Kit.Theme.fontPointSize(11)

            MouseArea {
                objectName: "addressClickArea"
                anchors.fill: parent
                cursorShape: Qt.IBeamCursor
                onClicked: draftState.beginEditing()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "Address"
            Accessible.description: draftState.address !== "" ? draftState.address : "Empty"
            Accessible.onPressAction: draftState.beginEditing()
        }

        Loader {
            objectName: "addressEditorSlot"
            anchors.fill: parent
            active: draftState.editing
            sourceComponent: TextInput {
                objectName: "addressInput"
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                text: draftState.draft
                color: root.theme.textPrimary
                selectionColor: root.theme.selectedFill
                selectedTextColor: root.theme.textPrimary
                font.family: Kit.Theme.monospaceFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
                selectByMouse: true
                onTextEdited: draftState.draft = text
                onActiveFocusChanged: draftState.fieldFocused = activeFocus
                Keys.onReturnPressed: draftState.submit()
                Keys.onEnterPressed: draftState.submit()
                Component.onCompleted: forceActiveFocus()

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: parent.text === ""
                    text: "Address or search"
                    color: root.theme.textFaint
                    font: parent.font
                }
            }
        }
    }

    PaneDragExclusionRegion {
        x: action.x
        y: action.y
        width: action.width
        height: action.height
        paneID: root.paneID
    }
    PaneHeaderButton {
        id: action
        objectName: "reloadStopButton"
        anchors.right: parent.right
        anchors.rightMargin: 1
        anchors.verticalCenter: parent.verticalCenter
        theme: root.theme
        symbol: draftState.actionSymbol
        glyphSize: 10
        weight: Font.DemiBold
        help: draftState.actionHelp
        onClicked: draftState.reloadOrStop()
    }
}
