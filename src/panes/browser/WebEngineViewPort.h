#pragma once

#include "panes/browser/BrowserSession.h"
#include "panes/browser/QuickWebViewHost.h"
#include "panes/browser/WebViewPort.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;
class QWebEngineNewWindowRequest;

namespace qv {

class WebProfile;

// A browser session's web view on QtWebEngine: one WebEngineView made from a QML component
// on the shared profile, alive as long as the port. While no pane body shows it, it sits on
// a hidden holder item, so its page, history and scroll outlive every move of the pane.
//
// The engine hands out no navigation objects, so the port numbers them: a token at each
// load, back, forward and reload, and at each start it did not cause (a link, a redirect).
// A stop is reported as cancelled, a failure with the engine's sentence; an HTTP error
// page is a page. Script dialogs are refused. Main thread only.
class WebEngineViewPort : public QObject, public WebViewPort, public QuickWebViewHost {
    Q_OBJECT
public:
    // How long after the user's own click or key a page's link or form counts as theirs.
    static constexpr int kGestureWindowMs = 1000;

    WebEngineViewPort(QQmlEngine& engine, WebProfile& profile, QQuickItem* holder);
    ~WebEngineViewPort() override;

    // Where web views are made: the QML engine, the shared profile and the hidden holder.
    // Asked for on each view, so that the engine starts with the first browser pane and not
    // with the app.
    struct Site {
        std::function<QQmlEngine*()> engine;
        std::function<WebProfile*()> profile;
        QPointer<QQuickItem> holder;
    };

    // A maker for a browser session's services.
    static std::function<std::unique_ptr<WebViewPort>()> maker(Site site);
    // The browser services of the app: web views made at `site`, the desktop's URL handler
    // and the clipboard.
    static BrowserServices appServices(Site site);

    // The WebEngineView; none when the component did not load.
    QQuickItem* item() const override { return m_view; }
    // Shows the view filling `container`, or puts it back on the holder (none).
    void attach(QQuickItem* container) override;
    void detach(QQuickItem* container) override;

    void setClient(WebViewPortClient* client) override { m_client = client; }
    std::optional<WebNavigation> load(const QUrl& url) override;
    std::optional<WebNavigation> goBack() override;
    std::optional<WebNavigation> goForward() override;
    std::optional<WebNavigation> reloadFromOrigin() override;
    void stopLoading() override;
    void setHidden(bool hidden) override;
    std::optional<QUrl> url() const override;
    QString title() const override;
    bool isLoading() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;

    // What the view reports, forwarded by its QML.
    Q_INVOKABLE void loadingReported(const QWebEngineLoadingInfo& info);
    Q_INVOKABLE void navigationReported(QWebEngineNavigationRequest* request);
    Q_INVOKABLE void newWindowReported(QWebEngineNewWindowRequest* request);
    Q_INVOKABLE void dialogReported(QObject* request);
    Q_INVOKABLE void processTerminated();
    Q_INVOKABLE void focusReported();
    // From the profile: a download this view asked for, already cancelled.
    void unshowableReported(const QUrl& url);

private slots:
    void urlNotified();
    void titleNotified();
    void loadingNotified();
    void historyNotified();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<WebNavigation> begin(const char* method);
    void watchWindow(QQuickWindow* window);
    bool userJustActed() const;

    QPointer<WebProfile> m_profile;
    QPointer<QQuickItem> m_holder;
    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_container;
    WebViewPortClient* m_client = nullptr;
    WebNavigation m_minted = 0;
    // A navigation asked for and not yet started, and the one started last.
    std::optional<WebNavigation> m_pending;
    std::optional<WebNavigation> m_current;
    QElapsedTimer m_lastUserInput;
};

} // namespace qv
