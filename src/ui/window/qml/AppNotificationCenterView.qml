import QtQuick
import QtQuick.Layouts
import Qv.Kit as Kit
import Qv.Window

// The notification centre's card under the bell: the header with "Mark all read", every
// record grouped under "Needs you", "Today" and "Earlier", and the way to the notification
// settings. The rows, their texts and every read mark are the model's (NotificationCenterModel);
// each row reports how much of it the list shows, so what was seen is marked read on close.
Item {
    id: root
    objectName: "notificationCenter"
    property QtObject model: null
    property bool reduceMotion: Kit.Theme.reduceMotion
    property Kit.ThemePalette theme: Kit.Theme.palette
    signal openSettings()

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    // Keeps the ages current and moves records to "Earlier" after midnight.
    Timer {
        interval: 30000
        repeat: true
        running: root.model !== null
        onTriggered: root.model.refresh()
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 42
            Text {
                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                text: "Notifications"
                textFormat: Text.PlainText
                color: root.theme.textPrimary
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Text {
                id: markAll
                objectName: "markAllReadButton"
                visible: root.model !== null && root.model.hasUnread
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                text: "Mark all read"
                textFormat: Text.PlainText
                color: root.theme.accent
                font.family: Kit.Theme.systemFontFamily
                font.pointSize: Kit.Theme.fontPointSize(11)
                font.weight: Font.Medium
                Kit.RoundedHitArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: root.model.markAllRead()
                }
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.description: "Clears every unread badge"
                Accessible.onPressAction: root.model.markAllRead()
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: root.theme.separator }

        ListView {
            id: list
            objectName: "notificationList"
            visible: root.model !== null && !root.model.isEmpty
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(360, contentHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.model
            section.property: "section"
            section.criteria: ViewSection.FullString
            section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
            section.delegate: Rectangle {
                required property string section
                width: ListView.view.width
                height: 28
                z: 2
                // Opaque, so rows scrolling under a pinned header do not show through.
                color: root.theme.paneSurfaceFill
                Text {
                    anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                    text: parent.section.toUpperCase()
                    textFormat: Text.PlainText
                    color: parent.section === "Needs you" ? root.theme.warning : root.theme.textFaint
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(10.5)
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.4
                }
            }
            delegate: Item {
                id: row
                objectName: "notificationRow-" + recordID
                required property string recordID
                required property string symbol
                required property string colorRole
                required property string actorName
                required property string detail
                required property string age
                required property bool isRead
                required property bool isLastInSection
                required property string accessibilityLabel
                required property string accessibilityHint

                width: ListView.view.width
                height: label.implicitHeight + 20

                // How much of the row the list shows; 55 % counts as seen.
                readonly property real visibleFraction: {
                    const top = Math.max(row.y, list.contentY)
                    const bottom = Math.min(row.y + row.height, list.contentY + list.height)
                    return row.height > 0 ? Math.max(0, bottom - top) / row.height : 0
                }
                onVisibleFractionChanged: if (root.model) root.model.noteVisibility(recordID, visibleFraction)
                Component.onCompleted: if (root.model) root.model.noteVisibility(recordID, visibleFraction)

                Rectangle {
                    anchors.fill: parent
                    color: hit.pressed ? root.theme.selectedFill : hit.containsMouse ? root.theme.hoverFill : "transparent"
                }
                RowLayout {
                    id: label
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 10
                    Item {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Kit.SymbolIcon {
                            anchors.centerIn: parent
                            width: 15
                            height: 15
                            name: row.symbol
                            color: root.theme[row.colorRole]
                        }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: 3
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                Layout.fillWidth: true
                                text: row.actorName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: root.theme.textPrimary
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(12.5)
                                font.weight: row.isRead ? Font.Medium : Font.DemiBold
                            }
                            Text {
                                Layout.leftMargin: 4
                                text: row.age
                                textFormat: Text.PlainText
                                color: root.theme.textFaint
                                font.family: Kit.Theme.systemFontFamily
                                font.pointSize: Kit.Theme.fontPointSize(10.5)
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            color: root.theme.textSecondary
                            font.family: Kit.Theme.systemFontFamily
                            font.pointSize: Kit.Theme.fontPointSize(11.5)
                        }
                    }
                    Rectangle {
                        objectName: "unreadDot"
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 5
                        visible: !row.isRead
                        width: 6
                        height: 6
                        radius: 3
                        color: root.theme.accent
                        Accessible.ignored: true
                    }
                }
                Rectangle {
                    visible: !row.isLastInSection
                    x: 46
                    anchors.bottom: parent.bottom
                    width: parent.width - 46
                    height: 1
                    color: root.theme.separator
                }
                Kit.RoundedHitArea {
                    id: hit
                    anchors.fill: parent
                    onClicked: root.model.openRecord(row.recordID)
                }
                Accessible.role: Accessible.Button
                Accessible.name: row.accessibilityLabel
                Accessible.description: row.accessibilityHint
                Accessible.onPressAction: root.model.openRecord(row.recordID)
            }
        }

        Item {
            objectName: "notificationEmptyState"
            visible: root.model === null || root.model.isEmpty
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(180, empty.implicitHeight + 56)
            ColumnLayout {
                id: empty
                anchors.centerIn: parent
                width: parent.width - 56
                spacing: 8
                Kit.SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 24
                    height: 24
                    name: "bell"
                    color: root.theme.textFaint
                    lineWidth: 1.5
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "No notifications yet"
                    textFormat: Text.PlainText
                    color: root.theme.textPrimary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(12.5)
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Agent updates land here when work finishes or an agent needs you."
                    textFormat: Text.PlainText
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: root.theme.separator }

        Item {
            objectName: "notificationSettingsButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            Rectangle {
                anchors.fill: parent
                color: footerHit.pressed ? root.theme.selectedFill : footerHit.containsMouse ? root.theme.hoverFill : "transparent"
            }
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Kit.SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    name: "gearshape"
                    color: root.theme.textSecondary
                }
                Text {
                    text: "Notification settings\u2026"
                    textFormat: Text.PlainText
                    color: root.theme.textSecondary
                    font.family: Kit.Theme.systemFontFamily
                    font.pointSize: Kit.Theme.fontPointSize(11.5)
                    font.weight: Font.Medium
                }
            }
            Kit.RoundedHitArea {
                id: footerHit
                anchors.fill: parent
                onClicked: root.openSettings()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "Notification settings"
            Accessible.description: "Opens notification preferences"
            Accessible.onPressAction: root.openSettings()
        }
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: "Notifications"
}
