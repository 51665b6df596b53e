import QtQuick
import QtWebEngine

// One browser pane's web view. It decides nothing: every report goes to its port.
WebEngineView {
    required property QtObject port

    onLoadingChanged: info => port.loadingReported(info)
    onNavigationRequested: request => port.navigationReported(request)
    onNewWindowRequested: request => port.newWindowReported(request)
    onJavaScriptDialogRequested: request => port.dialogReported(request)
    onRenderProcessTerminated: port.processTerminated()
    onActiveFocusChanged: if (activeFocus) port.focusReported()
}
