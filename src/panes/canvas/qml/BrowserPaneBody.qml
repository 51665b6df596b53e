import QtQuick
import Qv.Kit as Kit
import Qv.PaneCanvas
import Qv.Panes

// Below a browser pane's header: the session's web view, transparent until the first load,
// and over it the start screen while the pane has never loaded anything, or the failure
// notice while the session reports one.
Item {
    id: root
    objectName: "browserPaneBody"
    property BrowserPaneModel model
    property bool isVisible: true
    property bool isFocused: false
    property Kit.ThemePalette theme: Kit.Theme.palette
    readonly property BrowserSession session: model ? model.session : null
    clip: true

    // Behind the page: what shows before it first paints. The page's own default stays
    // white, as every page expects that declares no background of its own.
    Rectangle {
        objectName: "browserBackground"
        anchors.fill: parent
        color: root.theme.terminalCanvas
    }
    BrowserHostItem {
        objectName: "browserHost"
        anchors.fill: parent
        session: root.session
        isVisible: root.isVisible
        isFocused: root.isFocused
        // The view keeps its place and size while the start screen or the failure notice
        // stands in for it; the engine's own error page never shows through the notice.
        opacity: root.session && !root.session.isBlank && !root.session.hasFailure ? 1 : 0
    }
    Loader {
        objectName: "startScreenSlot"
        anchors.fill: parent
        active: root.session !== null && root.session.isBlank
        sourceComponent: BrowserStartScreen {
            workspaceName: root.session ? root.session.workspaceName : ""
            quickLinks: root.model ? root.model.quickLinks : []
            theme: root.theme
            onGo: text => root.model.go(text)
        }
    }
    Loader {
        objectName: "failureNoticeSlot"
        anchors.fill: parent
        active: root.session !== null && !root.session.isBlank && root.session.hasFailure
        sourceComponent: BrowserFailureNotice {
            message: root.session ? root.session.failureText : ""
            theme: root.theme
            onRetry: root.model.reload()
        }
    }
    // A link to another app that the user clicked: nothing leaves the pane until they agree.
    Kit.ConfirmationSheet {
        objectName: "externalLinkSheet"
        namePrefix: "externalLink"
        anchors.fill: parent
        shown: root.session !== null && root.session.externalRequest.length > 0
        theme: root.theme
        title: "Open this link in another app?"
        message: root.session ? root.session.externalRequest : ""
        confirmTitle: "Open"
        onConfirmed: root.session.openExternalRequest()
        onCancelled: root.session.dismissExternalRequest()
    }
}
