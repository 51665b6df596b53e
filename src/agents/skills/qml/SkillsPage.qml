import QtQuick
import QtQuick.Controls.Basic as Controls
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Skills

// The Skills destination: the five starter skills, one row each with its install state, and
// a note on where they go. Every rule is the page model's; the page rescans the skill
// folders each time it is shown.
Item {
    id: root
    objectName: "skillsPage"
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property alias model: page

    SkillsPageModel {
        id: page
        theme: root.theme
    }

    onVisibleChanged: if (visible) page.scan()
    Component.onCompleted: page.scan()

    Controls.ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AlwaysOff
        Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

        Item {
            width: scroller.availableWidth
            implicitHeight: column.implicitHeight + 40

            ColumnLayout {
                id: column
                // At most 560 wide, centred in the page, inset by 20.
                width: Math.min(560, parent.width - 40)
                x: Math.max(20, (parent.width - width) / 2)
                y: 20
                spacing: 10

                Kit.CardList {
                    id: list
                    objectName: "skillList"
                    Layout.fillWidth: true
                    theme: root.theme
                    dividerInset: 60
                    model: page.rows
                    delegate: SkillRow {
                        width: list.width
                        theme: root.theme
                        page: page
                    }
                }
                Text {
                    objectName: "skillsNote"
                    Layout.fillWidth: true
                    text: page.rows ? page.rows.note : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11)
                }
            }
        }
    }
}
