import QtQuick
import Qv.Kit
import Qv.Chat

// One thread's transcript as a scrolling column at most 720 wide: its rows, then the
// approval card or the working row, then the room the owner keeps for what it lays over the
// bottom edge. While the user stays within 56 of the end it follows new output: at once
// while the turn runs, with a short ease-out when it ends. Everything it shows and decides
// comes from `transcript`; the view only lays out and reports its scroll geometry.
Item {
    id: root
    objectName: "chatTranscriptView"
    required property TranscriptListModel transcript
    required property TranscriptClock clock
    property real bottomInset: 0
    property ThemePalette theme: Theme.palette
    readonly property alias list: list

    readonly property real columnWidth: Math.max(0, Math.min(width, 720) - 40)
    readonly property real columnX: Math.round((width - columnWidth) / 2)
    readonly property bool hasApproval: transcript ? transcript.hasApproval : false
    readonly property bool showsWorkingRow: transcript ? transcript.showsWorkingRow : false
    // While a follow is under way the geometry it passes through says nothing of the user.
    property bool following: false

    function endY() { return list.originY + Math.max(0, list.contentHeight - list.height) }
    function report() {
        if (!following)
            transcript.updateGeometry(list.contentY - list.originY, list.height, list.contentHeight)
    }
    function jumpToEnd() {
        easing.stop()
        list.forceLayout()
        list.positionViewAtEnd()
        following = false
        settling.restart()
        report()
    }
    function keepPlace(delta) {
        if (following || easing.running)
            return
        // Never past the end: a follow may already have taken the view there.
        list.contentY = Math.max(list.originY, Math.min(list.contentY + delta, endY()))
    }
    function follow(animated) {
        following = true
        Qt.callLater(finishFollow, animated && !Theme.reduceMotion)
    }
    function finishFollow(animated) {
        list.forceLayout()
        if (!animated) {
            jumpToEnd()
            return
        }
        easing.from = list.contentY
        easing.to = endY()
        easing.restart()
    }

    Connections {
        target: root.transcript
        function onFollowRequested(animated) { root.follow(animated) }
        function onThreadSwitched() {
            root.following = true
            Qt.callLater(root.jumpToEnd)
        }
    }

    // Rows finish their layout a frame or two after the change that made the view follow;
    // for that moment the end stays in sight as it grows, unless the user takes the scroll.
    Timer {
        id: settling
        interval: 120
    }

    NumberAnimation {
        id: easing
        objectName: "followEasing"
        target: list
        property: "contentY"
        duration: 150
        easing.type: Easing.OutCubic
        onFinished: root.jumpToEnd()
    }

    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        // A row scrolled partly out of view must not draw over the pane's header.
        clip: true
        model: root.transcript
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        // Rows out of sight are not made (nor laid out) until they scroll in.
        cacheBuffer: 0
        onContentYChanged: root.report()
        onContentHeightChanged: {
            if (settling.running && !list.moving && !easing.running) {
                list.positionViewAtEnd()
                return
            }
            root.report()
        }
        onMovementStarted: settling.stop()
        onHeightChanged: root.report()
        Component.onCompleted: {
            root.following = true
            Qt.callLater(root.jumpToEnd)
        }

        header: Item { width: list.width; height: 14 }

        footer: Item {
            width: list.width
            height: tail.height + root.bottomInset
            Column {
                id: tail
                x: root.columnX
                width: root.columnWidth
                // One card per waiting call, oldest first; each answers only its own call.
                Column {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: root.transcript ? root.transcript.approvals : []
                        delegate: ToolApprovalCard {
                            required property var modelData
                            width: tail.width
                            approval: modelData
                            callShown: modelData.callShown
                            theme: root.theme
                            onDecided: decision => root.transcript.decide(modelData.id, decision)
                            onCallShownToggled: shown => root.transcript.setApprovalCallShown(modelData.id, shown)
                        }
                    }
                }
                WorkingRow {
                    visible: root.showsWorkingRow
                    height: visible ? implicitHeight : 0
                    clock: root.clock
                    theme: root.theme
                    startedAt: root.transcript ? root.transcript.turnStartedAt : new Date(NaN)
                }
                Item {
                    width: 1
                    height: root.hasApproval || root.showsWorkingRow ? 12 : 0
                }
            }
        }

        delegate: Item {
            id: row
            required property string key
            required property string kind
            required property string itemID
            required property var text
            required property var streaming
            required property var attachments
            required property var isLong
            required property var foldedText
            required property var entries

            width: list.width
            height: loader.height + (kind === "work" ? 8 : 16)

            Loader {
                id: loader
                x: root.columnX
                width: root.columnWidth
                height: item ? item.implicitHeight : 0
                sourceComponent: row.kind === "user" ? userRow
                               : row.kind === "assistant" ? assistantRow
                               : row.kind === "reasoning" ? reasoningRow
                               : row.kind === "work" ? workRow
                               : row.kind === "error" ? errorRow : noteRow
            }

            Component {
                id: userRow
                UserRow {
                    itemID: row.itemID
                    text: row.text || ""
                    attachments: row.attachments || []
                    isLong: row.isLong === true
                    foldedText: row.foldedText || ""
                    rowState: root.transcript.rowState
                    theme: root.theme
                }
            }
            Component {
                id: assistantRow
                AssistantRow {
                    text: row.text || ""
                    theme: root.theme
                    viewportTop: list.contentY - row.y - loader.y
                    viewportHeight: list.height
                    // What the user reads stays in place when the answer above it turns out
                    // taller or shorter than estimated; at the end the follow keeps the end.
                    onShifted: delta => root.keepPlace(delta)
                }
            }
            Component {
                id: reasoningRow
                ReasoningRow {
                    itemID: row.itemID
                    text: row.text || ""
                    streaming: row.streaming === true
                    rowState: root.transcript.rowState
                    theme: root.theme
                }
            }
            Component {
                id: workRow
                WorkGroupRow {
                    rowID: row.key
                    entries: row.entries || []
                    turnRunning: root.transcript.busy
                    rowState: root.transcript.rowState
                    clock: root.clock
                    theme: root.theme
                }
            }
            Component {
                id: errorRow
                ErrorRow { text: row.text || ""; theme: root.theme }
            }
            Component {
                id: noteRow
                NoteRow { text: row.text || ""; theme: root.theme }
            }
        }
    }
}
