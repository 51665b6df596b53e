#pragma once

#include "panes/browser/WebViewPort.h"
#include "panes/store/PaneSessionBase.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct BrowserPaneSnapshot;

// What browser sessions are made with: their web views and the desktop they hand things to.
struct BrowserServices {
    // Makes one session's web view. Without it a session has no page: it keeps what it was
    // asked to load as its URL and hears of nothing else.
    std::function<std::unique_ptr<WebViewPort>()> makeWebView;
    // The desktop's handler for a URL (the default browser for web addresses, the file
    // manager or a viewer for a download). Nothing is opened without it.
    std::function<void(const QUrl&)> openExternally;
    // Puts text on the clipboard.
    std::function<void(const QString&)> copyText;
    // A clock that only runs forward, for the limits on what a page may open; the steady
    // clock when unset.
    std::function<std::chrono::milliseconds()> clock;
    // Where searches typed into a blank pane's address go.
    std::optional<QUrl> searchBase;
};

// One browser pane: the long-lived web view it owns (through its port) and the state its
// header, address field, start screen and failure notice show. The pane's views only borrow
// the web view, so moving the pane or rebuilding its views keeps the page and its history.
//
// Navigations are numbered by generation: only the newest one may clear or set the failure,
// and only once, so a finish or failure of a navigation that a newer one replaced, or that
// was in flight at a stop or a crash, changes nothing.
//
// A page opens nothing by itself: a download goes to the desktop only after a navigation
// the user started (typed, a link clicked or a form sent in the main frame), a new window
// becomes a pane only when the user asked for it and only for a web address, and a link to
// another app's scheme (mailto:, a custom one) that the user clicked in the main frame is
// only offered, to be opened by the desktop once the user agrees; each at most once a second.
// Main thread only.
class BrowserSession : public PaneSessionBase, private WebViewPortClient {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString address READ address NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY stateChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY stateChanged)
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY stateChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    Q_PROPERTY(bool isBlank READ isBlank NOTIFY stateChanged)
    Q_PROPERTY(QString externalRequest READ externalRequestText NOTIFY stateChanged)
public:
    static constexpr std::chrono::milliseconds kOpenInterval{1000};

    // Titled with the initial URL's label, or "Browser"; loads the URL when one is given,
    // else stays blank.
    BrowserSession(const Workspace& workspace, const QUuid& paneID, const std::optional<QUrl>& initialURL = std::nullopt,
                   BrowserServices services = {}, QObject* parent = nullptr);
    ~BrowserSession() override;

    PaneKind kind() const override { return PaneKind::browser; }
    PaneDragGhost dragGhost() const override;

    QString title() const { return m_title; }
    // A title of the pane's own before any page has one (an agent's web interface).
    void setTitle(const QString& title);
    // The address field's text: the display form of the page's URL.
    QString address() const { return m_address; }
    bool isLoading() const { return m_isLoading; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    const std::optional<QString>& failure() const { return m_failure; }
    bool hasFailure() const { return m_failure.has_value(); }
    QString failureText() const { return m_failure.value_or(QString()); }
    // True until the first load; the pane shows its start screen meanwhile.
    bool isBlank() const { return m_isBlank; }

    // The web view's current URL, the one a saved session records; before the view has
    // one, the URL last asked for; none for a blank session.
    std::optional<QUrl> currentURL() const;
    // The web view, for the pane's views to show. None for a session made without one.
    WebViewPort* webView() const { return m_port.get(); }

    // Called when the page the pane would reopen on changes (a navigation committed), so the
    // saved window follows it.
    void setOnSnapshotChanged(std::function<void()> hook) { m_onSnapshotChanged = std::move(hook); }

    // Called with an address the user asked to open in a new pane.
    void setOnOpenInNewPane(std::function<void(const QUrl&)> hook) { m_onOpenInNewPane = std::move(hook); }
    const std::function<void(const QUrl&)>& onOpenInNewPane() const { return m_onOpenInNewPane; }

    // What typed text loads in this pane: an address, or a search on the pane's search base.
    // None for text that resolves to nothing.
    std::optional<QUrl> resolve(const QString& typed) const;

    // Clears the failure and starts loading the URL; nothing once closed.
    void load(const QUrl& url);
    // Back, forward and reload from origin on the web view, each honoured as the newest
    // navigation. Reload clears the failure first.
    void goBack();
    void goForward();
    void reload();
    // Stops loading: whatever was in flight finishes or fails unheard.
    void stopLoading();

    // Honours a navigation the web view started as the newest one. None changes nothing.
    void trackNavigation(std::optional<WebNavigation> navigation);
    // Makes every navigation in flight stale.
    void invalidateNavigations();
    // True, once, when a finishing or failing navigation is the one honoured.
    bool settleNavigation(std::optional<WebNavigation> navigation);
    quint64 navigationGeneration() const { return m_generation; }

    // A link to another app the user clicked, waiting for their answer; none otherwise.
    const std::optional<QUrl>& externalRequest() const { return m_externalRequest; }
    QString externalRequestText() const;
    // The user's answer: the desktop opens the link, or nothing does.
    Q_INVOKABLE void openExternalRequest();
    Q_INVOKABLE void dismissExternalRequest();

    // The current URL (or what the address text resolves to) on the clipboard, or opened
    // by the desktop. Nothing when there is none.
    void copyAddress();
    void openInSystemBrowser();

    // Once only: hides and stops the web view and detaches from it; nothing it reports
    // afterwards changes the session.
    void close();

    // The stored record a restored pane came from, so that what this build does not know
    // of it is written back as it was read. None for a pane opened this run.
    const std::shared_ptr<const BrowserPaneSnapshot>& restoredRecord() const { return m_restoredRecord; }
    void setRestoredRecord(std::shared_ptr<const BrowserPaneSnapshot> record) { m_restoredRecord = std::move(record); }

signals:
    void titleChanged();
    // Any published field but the title.
    void stateChanged();

private:
    void navigationStarted(std::optional<WebNavigation> navigation) override;
    void navigationFinished(std::optional<WebNavigation> navigation) override;
    void navigationFailed(std::optional<WebNavigation> navigation, const WebLoadError& error) override;
    void contentProcessTerminated() override;
    void navigationRequested(const QUrl& url, WebNavigationKind kind, bool mainFrame, bool userGesture) override;
    void unshowableResponse(const QUrl& url) override;
    void newWindowRequested(const QUrl& url, bool userInitiated) override;
    void urlChanged() override;
    void pageTitleChanged() override;
    void loadingChanged() override;
    void historyChanged() override;
    void focused() override;

    void setFailure(std::optional<QString> failure);
    void setAddress(const QString& address);
    void setLoading(bool loading);
    std::optional<QUrl> addressURL() const;
    // True, and the time taken, when the last opening was at least a second ago.
    bool takeOpening(std::optional<std::chrono::milliseconds>& last);

    BrowserServices m_services;
    std::unique_ptr<WebViewPort> m_port;
    QString m_title;
    QString m_address;
    bool m_isLoading = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    std::optional<QString> m_failure;
    bool m_isBlank = true;
    // The last URL asked for, standing in for the web view's until it has one.
    std::optional<QUrl> m_requestedURL;
    quint64 m_generation = 0;
    std::optional<std::pair<WebNavigation, quint64>> m_honoured;
    // Whether the last main-frame navigation was the user's own and may still turn into a
    // download the desktop opens.
    bool m_userNavigationPending = false;
    std::optional<std::chrono::milliseconds> m_lastExternalOpen;
    std::optional<std::chrono::milliseconds> m_lastNewPane;
    std::function<void(const QUrl&)> m_onOpenInNewPane;
    std::shared_ptr<const BrowserPaneSnapshot> m_restoredRecord;
    std::optional<QUrl> m_externalRequest;
    std::function<void()> m_onSnapshotChanged;
    std::optional<QUrl> m_announcedURL;
    bool m_loggedDroppedWindow = false;
};

} // namespace qv
