import QtQuick
import Qv.Kit as Kit

// The sidebar's bottom block: a hairline, the notch row with its fn badge, the credit row,
// the update row while an update is ready, and the bar with the account chip, the
// appearance switch and the settings button. Every text and action is the model's
// (SidebarFooterModel); the palette names its colours by role.
Column {
    id: root
    objectName: "sidebarFooter"
    required property var model
    property Kit.ThemePalette theme: Kit.Theme.palette
    // The window's notch toggle and fn setup opener.
    signal toggleNotch()
    signal fnSetup()

    spacing: 2
    leftPadding: 8
    rightPadding: 8
    bottomPadding: 8
    readonly property real rowWidth: width - leftPadding - rightPadding
    readonly property int springMs: Kit.Theme.reduceMotion ? 0 : 200

    function role(name) { return root.theme[name] }
    function faded(name, opacity) {
        const c = root.theme[name]
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }

    move: Transition { NumberAnimation { properties: "y"; duration: root.springMs; easing.type: Easing.OutCubic } }

    // 1. The rule, with room under it.
    Item {
        width: root.rowWidth
        height: 7
        Rectangle {
            objectName: "footerRule"
            x: 4
            width: parent.width - 8
            height: 1
            color: root.theme.separator
        }
    }

    // 2. The notch row.
    FooterRow {
        id: notchRow
        objectName: "notchRow"
        width: root.rowWidth
        theme: root.theme
        help: root.model.notchHelp
        title: "Notch"
        onClicked: root.toggleNotch()
        Rectangle {
            objectName: "fnBadge"
            readonly property bool warns: root.model.notchBadge === "setup"
            implicitWidth: badgeRow.implicitWidth + 10
            implicitHeight: badgeRow.implicitHeight + 4
            radius: 5
            antialiasing: true
            color: warns ? root.faded("warning", 0.14) : root.theme.chipFill
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 3
                Kit.SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: parent.parent.warns
                    width: 8
                    height: 8
                    name: "exclamationmark.triangle.fill"
                    color: root.theme.warning
                }
                Text {
                    objectName: "fnBadgeText"
                    textFormat: Text.PlainText
                    text: root.model.notchBadge === "off" ? "Off" : "fn"
                    color: parent.parent.warns ? root.theme.warning : root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(9)
                    font.weight: root.model.notchBadge === "off" ? Font.DemiBold : Font.Bold
                }
            }
            // Only the warning badge is a button of its own; the others click with the row.
            Kit.RoundedHitArea {
                objectName: "fnSetupButton"
                anchors.fill: parent
                radius: 5
                visible: parent.warns
                onClicked: root.fnSetup()
            }
            Kit.HelpTip {
                text: "Finish fn key setup"
                theme: root.theme
                shown: parent.warns && fnHover.hovered
            }
            HoverHandler { id: fnHover }
        }
    }

    // 3. The credit row.
    FooterRow {
        objectName: "creditRow"
        width: root.rowWidth
        theme: root.theme
        help: root.model.creditHelp
        title: "Credits"
        onClicked: root.model.openSettings()
        Item {
            implicitWidth: root.model.creditForm === "loading" ? spinner.width : pill.implicitWidth
            implicitHeight: pill.implicitHeight
            Kit.ActivitySpinner {
                id: spinner
                objectName: "creditSpinner"
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                visible: root.model.creditForm === "loading"
                color: root.theme.textFaint
            }
            Rectangle {
                id: pill
                objectName: "creditPill"
                visible: root.model.creditForm !== "loading"
                implicitWidth: creditText.implicitWidth + 12
                implicitHeight: creditText.implicitHeight + 3
                radius: height / 2
                antialiasing: true
                color: root.faded(root.model.creditFill, root.model.creditFillOpacity)
                Text {
                    id: creditText
                    objectName: "creditText"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: root.model.creditText
                    color: root.role(root.model.creditForeground)
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(10)
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // 4. The update row, only while an update waits.
    FooterRow {
        objectName: "updateRow"
        width: root.rowWidth
        theme: root.theme
        visible: opacity > 0
        opacity: root.model.updateShown ? 1 : 0
        height: root.model.updateShown ? implicitHeight : 0
        Behavior on opacity { NumberAnimation { duration: root.springMs } }
        help: root.model.updateHelp
        title: root.model.updateTitle
        onClicked: root.model.installUpdate()
        Accessible.name: root.model.updateAccessibilityLabel
        Accessible.description: root.model.updateAccessibilityValue
        Rectangle {
            objectName: "updatePill"
            implicitWidth: versionText.implicitWidth + 12
            implicitHeight: versionText.implicitHeight + 3
            radius: height / 2
            antialiasing: true
            color: root.faded("accent", 0.16)
            Text {
                id: versionText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: root.model.updateLabel
                color: root.theme.accent
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(10)
                font.weight: Font.DemiBold
            }
        }
    }

    // 5. The bottom bar: the account chip, then the two buttons at the trailing edge.
    Item {
        objectName: "footerBar"
        width: root.rowWidth
        height: 34
        Row {
            id: chip
            objectName: "accountChip"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 8
            width: Math.max(0, buttons.x - anchors.leftMargin - 2)
            Rectangle {
                objectName: "avatar"
                width: 20
                height: 20
                radius: 10
                antialiasing: true
                color: root.theme.accent
                Text {
                    objectName: "avatarInitial"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: root.model.avatarInitial
                    color: "white"
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(10)
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "accountName"
                anchors.verticalCenter: parent.verticalCenter
                width: chip.width - 28
                text: root.model.accountName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(12.5)
                font.weight: Font.Medium
                HoverHandler { id: nameHover }
                Kit.HelpTip {
                    text: root.model.accountHelp
                    theme: root.theme
                    shown: nameHover.hovered
                }
            }
        }
        Row {
            id: buttons
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            spacing: 8
            Kit.ChromeButton {
                objectName: "appearanceButton"
                theme: root.theme
                icon: root.model.appearanceIcon
                help: root.model.appearanceHelp
                onClicked: root.model.toggleAppearance()
            }
            Kit.ChromeButton {
                objectName: "settingsButton"
                theme: root.theme
                icon: "gearshape"
                help: "Settings"
                isOn: root.model.settingsOn
                onClicked: root.model.openSettings()
            }
        }
    }
}
