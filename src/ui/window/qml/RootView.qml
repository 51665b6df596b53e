import QtQuick
import Qv.Kit as Kit
import Qv.Launch as Launch
import Qv.Window

// The whole content of the window: the screen for the sign-in phase (restoring, welcome or
// the signed-in surface), cross-fading on a change, under the launch overlay until it ends.
// Everything it decides comes from `model`, the C++ root view.
Item {
    id: root
    objectName: "rootView"

    required property var model
    required property WindowChromeConfigurator chrome
    property string title
    // The signed-in window's left column, built while the sidebar is shown; the work mode
    // reaches it through WorkModeKey.
    property Component sidebar

    readonly property Kit.ThemePalette theme: model.darkAppearance ? Kit.Theme.dark : Kit.Theme.light
    readonly property int fadeMs: Kit.Theme.reduceMotion ? 0 : 300

    Component.onCompleted: model.appear()

    RestoringView {
        objectName: "restoringView"
        anchors.fill: parent
        theme: root.theme
        chrome: root.chrome
        opacity: root.model.screen === "restoring" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: root.fadeMs; easing.type: Easing.InOutQuad } }
    }

    WelcomeView {
        objectName: "welcomeView"
        anchors.fill: parent
        theme: root.theme
        chrome: root.chrome
        title: root.title
        reveal: root.model.welcomeReveal
        opacity: root.model.screen === "welcome" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: root.fadeMs; easing.type: Easing.InOutQuad } }
    }

    // The signed-in surface: the content view, built with each session.
    Item {
        id: surface
        objectName: "signedInSurface"
        anchors.fill: parent
        opacity: root.model.screen === "signedIn" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: root.fadeMs; easing.type: Easing.InOutQuad } }

        Rectangle {
            anchors.fill: parent
            color: root.theme.background
            Behavior on color { enabled: !Kit.Theme.reduceMotion; ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
        // The window's navigation state, there while a session is.
        readonly property var content: root.model.content
        // The content view's body, built with the state.
        readonly property var body: root.model.surfaceContent ? root.model.surfaceContent.body : null
        Loader {
            anchors.fill: parent
            active: surface.content !== null && surface.body !== null
            sourceComponent: ContentView {
                body: surface.body
                navigation: surface.content
                settings: root.model.surfaceContent ? root.model.surfaceContent.settings : null
                theme: root.theme
                chrome: root.chrome
                sidebarComponent: root.sidebar
            }
        }

        // A problem saving or restoring the window, over the panes until a save succeeds or
        // the user dismisses it.
        Rectangle {
            id: sessionWarning
            objectName: "sessionWarning"
            readonly property string text: root.model.sessionPersistence ? root.model.sessionPersistence.shownError : ""
            visible: text.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 48
            width: Math.min(parent.width - 48, warningText.implicitWidth + 64)
            height: warningText.implicitHeight + 16
            radius: 8
            color: root.theme.panelFill
            border.color: root.theme.warning
            border.width: 1
            z: 5
            Text {
                id: warningText
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: dismiss.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: sessionWarning.text
                color: root.theme.warning
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Text {
                id: dismiss
                objectName: "sessionWarningDismiss"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                color: root.theme.textSecondary
                font.pixelSize: 12
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.model.sessionPersistence.dismissError()
                }
            }
        }
    }

    // The launch overlay, above the screens while they cross-fade, removed once it has ended:
    // the short start-up cover in the performance flavour, the splash in the others.
    Loader {
        anchors.fill: parent
        z: 10
        active: !root.model.splashDone
        sourceComponent: root.model.cover ? startupCover : splash
    }
    Component {
        id: startupCover
        Launch.RoutineLaunchOverlay {
            objectName: "performance.splash"
            z: 10
            model: root.model.cover
            theme: root.theme
            logoSource: root.model.logoSource
        }
    }
    Component {
        id: splash
        SplashView {
            objectName: "performance.splash"
            z: 10
            theme: root.theme
            chrome: root.chrome
            title: root.title
            captionIsClaim: root.model.captionIsClaim
            captionStatus: root.model.captionStatus
            onPrepareReveal: root.model.prepareReveal()
            onFinished: root.model.finishSplash()
        }
    }
}
