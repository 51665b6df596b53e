import QtQuick
import Qv.Kit as Kit
import Qv.Window

// The brand at the title bar's leading end: the logo (or a bolt when there is none),
// "Quorvantel" and the molten "One" on one baseline, and the DEV badge in the dev flavour.
// To assistive technology it is one element named by the flavour's window title.
Item {
    id: root
    objectName: "brandBlock"
    property string brandTitle
    property bool showsDevBadge: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    property bool reduceMotion: Kit.Theme.reduceMotion
    readonly property alias logo: logo
    readonly property alias moltenText: molten

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            objectName: "brandLogo"
            width: 17
            height: 17
            anchors.verticalCenter: parent.verticalCenter
            TitleBarLogo {
                id: logo
                objectName: "brandLogoImage"
                anchors.fill: parent
                visible: present
            }
            Kit.SymbolIcon {
                objectName: "brandLogoSymbol"
                anchors.centerIn: parent
                width: 14
                height: 14
                visible: !logo.present
                name: "bolt.fill"
                color: root.theme.accent
                // Semibold.
                lineWidth: 2.5
            }
        }

        // The two words on one baseline, 3 points apart; the molten word's item reaches
        // past its text by its glow margin.
        Item {
            objectName: "brandWords"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: word.implicitWidth + 3 + molten.textWidth
            implicitHeight: word.implicitHeight
            width: implicitWidth
            height: implicitHeight
            Text {
                id: word
                objectName: "brandWord"
                Accessible.ignored: true
                text: "Quorvantel"
                textFormat: Text.PlainText
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            MoltenBrandText {
                id: molten
                objectName: "moltenBrandText"
                x: word.implicitWidth + 3 - margin
                anchors.baseline: word.baseline
                width: implicitWidth
                height: implicitHeight
                text: "One"
                theme: root.theme
                reduceMotion: root.reduceMotion
            }
        }

        Item {
            objectName: "devBadge"
            visible: root.showsDevBadge
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 2 + badgeText.implicitWidth + 10
            implicitHeight: badgeText.implicitHeight + 4
            width: implicitWidth
            height: implicitHeight
            Rectangle {
                x: 2
                width: parent.width - 2
                height: parent.height
                radius: height / 2
                antialiasing: true
                color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.14)
            }
            Text {
                id: badgeText
                Accessible.ignored: true
                x: 2 + 5
                anchors.verticalCenter: parent.verticalCenter
                text: "DEV"
                textFormat: Text.PlainText
                color: root.theme.warning
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(9)
                font.weight: Font.Bold
            }
        }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: root.brandTitle
}
