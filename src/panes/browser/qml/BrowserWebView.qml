import QtQuick
import QtWebEngine

// One browser pane's web view. It decides nothing: every report goes to its port.
WebEngineView {
    required property QtObject port

    // Another app's scheme is never launched by the engine: it reports a link the user
    // clicked, the port refuses it there and the session asks first; everything else the
    // engine drops unheard. A local page reads no other file and nothing from the network.
    settings.unknownUrlSchemePolicy: WebEngineSettings.AllowUnknownUrlSchemesFromUserInteraction
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false

    onLoadingChanged: info => port.loadingReported(info)
    onNavigationRequested: request => port.navigationReported(request)
    onNewWindowRequested: request => port.newWindowReported(request)
    onJavaScriptDialogRequested: request => port.dialogReported(request)
    onRenderProcessTerminated: port.processTerminated()
    onActiveFocusChanged: if (activeFocus) port.focusReported()
}
