import QtQuick
import Qv.Kit as Kit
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

    // The signed-in surface: its content view arrives with the session's stores; until then
    // the title bar and the window's name.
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
        // The window's navigation state, there while a session is; it follows the desktop's
        // animation setting.
        readonly property var content: root.model.content
        Binding {
            target: surface.content
            when: surface.content !== null
            property: "reduceMotion"
            value: Kit.Theme.reduceMotion
        }
        TitleBar {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            chrome: root.chrome
            theme: root.theme
            workMode: surface.content ? surface.content.workMode : "agent"
            isSidebarVisible: surface.content ? surface.content.isSidebarVisible : true
            onWorkModeRequested: (mode) => { if (surface.content) surface.content.workMode = mode }
            onToggleSidebar: { if (surface.content) surface.content.toggleSidebar() }
        }
        Loader {
            objectName: "sidebarSlot"
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; leftMargin: 8; topMargin: 44; bottomMargin: 8 }
            width: 232
            active: (surface.content ? surface.content.isSidebarVisible : true) && root.sidebar !== null
            sourceComponent: root.sidebar
            WorkModeKey.workMode: surface.content ? surface.content.workMode : "agent"
        }
        Text {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 20
            text: root.title
            color: root.theme.textFaint
            font.family: Kit.Theme.systemFontFamily
            font.pointSize: Kit.Theme.fontPointSize(22)
        }
    }

    SplashView {
        objectName: "performance.splash"
        anchors.fill: parent
        z: 10
        visible: !root.model.splashDone
        theme: root.theme
        chrome: root.chrome
        title: root.title
        captionIsClaim: root.model.captionIsClaim
        captionStatus: root.model.captionStatus
        onPrepareReveal: root.model.prepareReveal()
        onFinished: root.model.finishSplash()
    }
}
