import QtQuick
import Qv.Kit
import Qv.Panes
import Qv.Chat

// A conversation's two layouts: while it is a draft the composer sits in the middle of the
// pane under the hero; once it has begun the transcript fills the pane and the composer
// docks at its foot, the transcript's last lines kept clear of it. The composer glides
// between the two places (at once under reduce-motion) and the hero fades.
//
// The host hands its room class ("roomy", "tight", "cramped") down through PaneRoomKey, and
// sets the transcript's `bottomInset`.
Item {
    id: root
    objectName: "composerHost"
    property bool isDraft: true
    property alias embedding: hostState.embedding
    property Component hero: null
    property Component transcript: null
    property Item composer: null
    readonly property ComposerHostState metrics: hostState
    readonly property Item heroItem: heroLoader.item
    readonly property Item transcriptItem: transcriptLoader.item
    readonly property var spring: SpringMotion.parameters(0.22, 0.85)

    PaneRoomKey.room: hostState.room

    ComposerHostState {
        id: hostState
        hostWidth: root.width
    }

    onComposerChanged: if (composer) {
        composer.parent = composerSlot
        composer.width = composerSlot.width
    }

    Loader {
        id: transcriptLoader
        objectName: "transcriptLoader"
        anchors.fill: parent
        active: !root.isDraft && root.transcript !== null
        sourceComponent: root.transcript
        onLoaded: if (item.hasOwnProperty("bottomInset"))
            item.bottomInset = Qt.binding(function() { return hostState.transcriptInset })
    }

    readonly property real composerHeight: composer ? composer.implicitHeight : 0
    readonly property real heroHeight: heroLoader.item ? heroLoader.item.implicitHeight : 0
    readonly property real draftTop: (height - heroHeight - hostState.heroSpacing - composerHeight) / 2

    Loader {
        id: heroLoader
        objectName: "heroLoader"
        x: hostState.heroHorizontal
        y: root.draftTop
        width: root.width - 2 * hostState.heroHorizontal
        active: root.hero !== null
        sourceComponent: root.hero
        opacity: root.isDraft ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
    }

    // Set while the composer moves between its two places, so a resize of the pane does not glide.
    property bool gliding: false
    property bool completed: false
    Component.onCompleted: completed = true
    Timer {
        id: glideEnd
        interval: 700
        onTriggered: root.gliding = false
    }
    onIsDraftChanged: {
        gliding = completed && !Theme.reduceMotion
        glideEnd.restart()
        if (!isDraft)
            hostState.composerHeight = composerSlot.height + hostState.dockedBottom
    }

    Item {
        id: composerSlot
        objectName: "composerSlot"
        height: root.composerHeight
        x: root.isDraft ? hostState.heroHorizontal : hostState.dockedHorizontal
        y: root.isDraft ? root.draftTop + root.heroHeight + hostState.heroSpacing
                        : root.height - hostState.dockedBottom - root.composerHeight
        width: root.width - 2 * (root.isDraft ? hostState.heroHorizontal : hostState.dockedHorizontal)
        onWidthChanged: if (root.composer) root.composer.width = width
        onHeightChanged: if (!root.isDraft) hostState.composerHeight = height + hostState.dockedBottom
        Behavior on x {
            enabled: root.gliding
            SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
        }
        Behavior on y {
            enabled: root.gliding
            SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
        }
        Behavior on width {
            enabled: root.gliding
            SpringAnimation { spring: root.spring.spring; damping: root.spring.damping; epsilon: root.spring.epsilon }
        }
    }
    Connections {
        target: hostState
        function onChanged() {
            if (!root.isDraft)
                hostState.composerHeight = composerSlot.height + hostState.dockedBottom
        }
    }
}
