import QtQuick
import Qv.Kit
import Qv.Chat

// A tool call that waits for the user: the risk, what the call is and would do, and four
// decisions, each click handed to the owner through `decided`. The summary lines are cut
// to fit, so "Show full call" opens the whole call (its arguments, else the title and
// detail) in a selectable box; the decisions stay in sight below it.
Item {
    id: root
    objectName: "toolApprovalCard"
    // One of TranscriptListModel.approvals: id, title, impact, detail ("" when none), caption,
    // fullCall.
    property var approval: ({})
    property bool callShown: false
    property ThemePalette theme: Theme.palette
    signal decided(string decision)
    signal callShownToggled(bool shown)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 28

    Accessible.role: Accessible.Grouping
    Accessible.name: "Approval needed for " + (approval.title || "")

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.theme.blockFill
        border.width: 1
        border.color: Qt.rgba(root.theme.warning.r, root.theme.warning.g, root.theme.warning.b, 0.42)
        antialiasing: true
    }

    component DecisionButton: Rectangle {
        id: button
        property string title
        property string decision
        property color textColor
        objectName: "decision-" + decision
        implicitWidth: caption.implicitWidth + 20
        width: implicitWidth
        height: 28
        radius: 6
        antialiasing: true
        activeFocusOnTab: true
        border.width: activeFocus ? 2 : 0
        border.color: root.theme.accent
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.onPressAction: root.decided(decision)
        Keys.onSpacePressed: root.decided(decision)
        Keys.onReturnPressed: root.decided(decision)
        Keys.onEnterPressed: root.decided(decision)
        Text {
            id: caption
            anchors.centerIn: parent
            text: button.title
            textFormat: Text.PlainText
            color: button.textColor
            font.family: Theme.systemFontFamily
            font.pointSize: Theme.fontPointSize(11)
            font.weight: Font.DemiBold
        }
        RoundedHitArea {
            anchors.fill: parent
            radius: 6
            onClicked: root.decided(button.decision)
        }
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        Row {
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                name: "hand.raised.fill"
                color: root.theme.warning
                lineWidth: 2.5
            }
            Text {
                objectName: "approvalCaption"
                anchors.verticalCenter: parent.verticalCenter
                text: root.approval.caption || ""
                textFormat: Text.PlainText
                color: root.theme.warning
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(10)
                font.weight: Font.Bold
                font.letterSpacing: 0.7
            }
        }

        Column {
            width: parent.width
            spacing: 5
            Text {
                objectName: "approvalTitle"
                width: parent.width
                text: root.approval.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: root.theme.textPrimary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(13)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "approvalImpact"
                width: parent.width
                text: root.approval.impact || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.theme.textSecondary
                font.family: Theme.systemFontFamily
                font.pointSize: Theme.fontPointSize(12)
            }
            Text {
                id: detail
                objectName: "approvalDetail"
                visible: (root.approval.detail || "") !== ""
                width: parent.width
                readonly property int columns: Math.max(1, Math.floor(width / Math.max(1, detailMetrics.averageCharacterWidth)))
                text: ChatRowText.middleCut(root.approval.detail || "", columns, 3)
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 3
                color: root.theme.textFaint
                font.family: Theme.monospaceFontFamily
                font.pointSize: Theme.fontPointSize(11)
                FontMetrics {
                    id: detailMetrics
                    font: detail.font
                }
            }
            Item {
                id: showCall
                objectName: "showFullCall"
                width: showCallText.implicitWidth + 4
                height: showCallText.implicitHeight + 4
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: showCallText.text
                Accessible.onPressAction: root.callShownToggled(!root.callShown)
                Keys.onSpacePressed: root.callShownToggled(!root.callShown)
                Keys.onReturnPressed: root.callShownToggled(!root.callShown)
                Keys.onEnterPressed: root.callShownToggled(!root.callShown)
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: "transparent"
                    border.width: showCall.activeFocus ? 2 : 0
                    border.color: root.theme.accent
                }
                Text {
                    id: showCallText
                    x: 2
                    y: 2
                    text: root.callShown ? "Hide full call" : "Show full call"
                    textFormat: Text.PlainText
                    color: root.theme.accent
                    font.family: Theme.systemFontFamily
                    font.pointSize: Theme.fontPointSize(11)
                    font.weight: Font.Medium
                }
                RoundedHitArea {
                    anchors.fill: parent
                    radius: 4
                    onClicked: root.callShownToggled(!root.callShown)
                }
            }
            // At most 240 high and scrolling, so the decisions below stay in sight.
            Rectangle {
                objectName: "fullCallBox"
                visible: root.callShown
                width: parent.width
                height: visible ? Math.min(240, fullCall.implicitHeight + 16) : 0
                radius: 6
                color: root.theme.chipFill
                clip: true
                Flickable {
                    id: callScroll
                    anchors.fill: parent
                    anchors.margins: 8
                    contentWidth: width
                    contentHeight: fullCall.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    TextEdit {
                        id: fullCall
                        objectName: "fullCallText"
                        width: callScroll.width
                        text: root.callShown ? (root.approval.fullCall || "") : ""
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        readOnly: true
                        selectByMouse: true
                        color: root.theme.textPrimary
                        selectionColor: root.theme.selectedFill
                        font.family: Theme.monospaceFontFamily
                        font.pointSize: Theme.fontPointSize(11)
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: 28
            Row {
                id: allows
                spacing: 7
                DecisionButton { title: "Allow once"; decision: "allowOnce"; textColor: "white"; color: root.theme.accent }
                DecisionButton { title: "Allow session"; decision: "allowForSession"; textColor: root.theme.textSecondary; color: root.theme.chipFill }
            }
            Row {
                id: denials
                // At the trailing edge, and never closer than 2 to "Allow session".
                x: Math.max(parent.width - width, allows.width + 2)
                spacing: 7
                DecisionButton { title: "Deny"; decision: "deny"; textColor: root.theme.textSecondary; color: root.theme.chipFill }
                DecisionButton { title: "Deny + stop"; decision: "denyAndStop"; textColor: root.theme.statusFailed; color: root.theme.chipFill }
            }
        }
    }
}
