#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace qv {

// A navigation of one web view, as the view numbers them: minted at every load, back,
// forward and reload it is asked for, and at every start it did not cause (a link, a
// redirect, a script). Equal tokens are one navigation.
using WebNavigation = std::uint64_t;

// How a navigation was started, as the engine reports it before it begins.
enum class WebNavigationKind { typed, linkClicked, formSubmitted, backForward, reload, redirect, other };

// Why a navigation did not finish: stopped or replaced (nothing to tell the user), or failed
// with the engine's own sentence.
struct WebLoadError {
    bool cancelled = false;
    QString message;
};

// What a web view tells its session. Every call comes on the main thread; a port with no
// client tells no one.
class WebViewPortClient {
public:
    virtual ~WebViewPortClient() = default;

    virtual void navigationStarted(std::optional<WebNavigation> navigation) = 0;
    virtual void navigationFinished(std::optional<WebNavigation> navigation) = 0;
    virtual void navigationFailed(std::optional<WebNavigation> navigation, const WebLoadError& error) = 0;
    // The page's content process ended; the page is gone until a reload.
    virtual void contentProcessTerminated() = 0;
    // A navigation of the main frame or a subframe is about to begin. `userGesture` is true
    // when it follows the user's own input to the view (a typed address always does).
    virtual void navigationRequested(const QUrl& url, WebNavigationKind kind, bool mainFrame, bool userGesture) = 0;
    // A response the view cannot show (a download). The port has already cancelled it.
    virtual void unshowableResponse(const QUrl& url) = 0;
    // The page asked for a new window. The port creates none, whatever the client does.
    virtual void newWindowRequested(const QUrl& url, bool userInitiated) = 0;
    // The observed properties: read them from the port when told.
    virtual void urlChanged() = 0;
    virtual void pageTitleChanged() = 0;
    virtual void loadingChanged() = 0;
    virtual void historyChanged() = 0;
    // The view has just taken the keyboard focus.
    virtual void focused() = 0;
};

// One long-lived web view, as a browser session drives it. Main thread only.
class WebViewPort {
public:
    virtual ~WebViewPort() = default;

    // The client is told of everything from now on; none detaches it.
    virtual void setClient(WebViewPortClient* client) = 0;

    // Each returns the navigation it started, or none when it started nothing.
    virtual std::optional<WebNavigation> load(const QUrl& url) = 0;
    virtual std::optional<WebNavigation> goBack() = 0;
    virtual std::optional<WebNavigation> goForward() = 0;
    virtual std::optional<WebNavigation> reloadFromOrigin() = 0;
    virtual void stopLoading() = 0;
    // Hidden gives up the keyboard focus held inside the view.
    virtual void setHidden(bool hidden) = 0;

    virtual std::optional<QUrl> url() const = 0;
    virtual QString title() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
};

} // namespace qv
