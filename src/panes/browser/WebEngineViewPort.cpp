/*
 * Wraps one web view, made from QML, behind the port a browser session drives. Requests go down as
 * property writes or methods invoked by name. Each one that goes through gets a fresh number,
 * which waits as pending until the next load start takes it over as the current one; the finish or
 * failure that follows is reported under that number. Reports from the view are translated and
 * passed to the client, and dropped when there is none. A filter on the view's window times the
 * user's last click or key, which decides whether a navigation counts as their own.
 */
#include "panes/browser/WebEngineViewPort.h"

#include "panes/browser/BrowserAddress.h"
#include "panes/browser/WebProfile.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>

#include <unistd.h>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcWebView, "qv.browser.webview")

WebNavigationKind kindOf(QWebEngineNavigationRequest::NavigationType type)
{
    switch (type) {
    case QWebEngineNavigationRequest::LinkClickedNavigation: return WebNavigationKind::linkClicked;
    case QWebEngineNavigationRequest::TypedNavigation: return WebNavigationKind::typed;
    case QWebEngineNavigationRequest::FormSubmittedNavigation: return WebNavigationKind::formSubmitted;
    case QWebEngineNavigationRequest::BackForwardNavigation: return WebNavigationKind::backForward;
    case QWebEngineNavigationRequest::ReloadNavigation: return WebNavigationKind::reload;
    case QWebEngineNavigationRequest::RedirectNavigation: return WebNavigationKind::redirect;
    default: return WebNavigationKind::other;
    }
}

// The engine words a failure as its error code's name ("net::ERR_CONNECTION_REFUSED"); the
// pane tells the user in a sentence, the code kept for the rare failure it has none for.
QString failureSentence(const QWebEngineLoadingInfo& info)
{
    // The domain is tried first, and only connection errors are told apart by code. Code -105 in
    // that domain therefore gives the same sentence as the DNS domain, while a code without a case
    // falls through to the general sentence at the end.
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("The certificate for this server is invalid.");
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        switch (info.errorCode()) {
        case -7:
        case -118: return QStringLiteral("The request timed out.");
        case -105:
        case -137: return QStringLiteral("A server with the specified hostname could not be found.");
        case -106: return QStringLiteral("The Internet connection appears to be offline.");
        case -100:
        case -101:
        case -102:
        case -104:
        case -109: return QStringLiteral("Could not connect to the server.");
        default: break;
        }
        break;
    default: break;
    }
    // A name of nothing but spaces counts as empty, so the sentence never ends in empty brackets.
    const QString code = info.errorString().trimmed();
    return code.isEmpty() ? QStringLiteral("The page could not be loaded.")
                          : QStringLiteral("The page could not be loaded (%1).").arg(code);
}

} // namespace

WebEngineViewPort::WebEngineViewPort(QQmlEngine& engine, WebProfile& profile, QQuickItem* holder)
    : m_profile(&profile), m_holder(holder)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Qv/Browser/BrowserWebView.qml")));
    // Creation is split in two: beginCreate leaves the bindings unevaluated, so the port, the
    // profile and the parent are all in place before completeCreate runs anything that reads them.
    QObject* made = component.beginCreate(engine.rootContext());
    // On failure the port still exists with a null m_view. The methods below check for that and do
    // nothing or answer with an empty value.
    if (!made) {
        qCWarning(lcWebView) << "web view not made:" << component.errorString();
        return;
    }
    component.setInitialProperties(made, {{QStringLiteral("port"), QVariant::fromValue<QObject*>(this)},
                                          {QStringLiteral("profile"), QVariant::fromValue(profile.profile())}});
    // Keeps the QML garbage collector from deleting the view; the destructor does that.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    m_view = qobject_cast<QQuickItem*>(made);
    m_view->setParentItem(holder);
    component.completeCreate();

    // The observed properties, whatever signal the engine announces each with.
    const QMetaObject* meta = m_view->metaObject();
    // Looks up the property's notify signal by name at run time and connects it to one of this
    // port's slots. The slot is given with its parentheses because indexOfSlot matches whole
    // signatures. A property without a notify signal, or an unknown slot, is passed over without a
    // message, so a misspelt name here shows only as updates that never arrive.
    const auto follow = [&](const char* property, const char* slot) {
        const QMetaProperty p = meta->property(meta->indexOfProperty(property));
        const QMetaMethod m = metaObject()->method(metaObject()->indexOfSlot(slot));
        if (p.hasNotifySignal() && m.isValid())
            connect(m_view, p.notifySignal(), this, m);
    };
    follow("url", "urlNotified()");
    follow("title", "titleNotified()");
    follow("loading", "loadingNotified()");
    follow("canGoBack", "historyNotified()");
    follow("canGoForward", "historyNotified()");
    connect(m_view, &QQuickItem::windowChanged, this, &WebEngineViewPort::watchWindow);
    // windowChanged tells only of later changes, and the holder may already have put the view in a
    // window.
    watchWindow(m_view->window());
    profile.addView(m_view, this);
}

WebEngineViewPort::~WebEngineViewPort()
{
    // Cleared before the view is torn down, so whatever the view still signals while it is being
    // deleted reaches no session.
    m_client = nullptr;
    if (m_profile && m_view)
        m_profile->removeView(m_view);
    delete m_view.data();
}

// The engine and the profile are looked up at each call, not when the maker is built, so a site
// may be set up before either exists. When one is absent the result is null and the session has no
// page.
std::function<std::unique_ptr<WebViewPort>()> WebEngineViewPort::maker(Site site)
{
    return [site = std::move(site)]() -> std::unique_ptr<WebViewPort> {
        QQmlEngine* engine = site.engine ? site.engine() : nullptr;
        WebProfile* profile = site.profile ? site.profile() : nullptr;
        if (!engine || !profile)
            return nullptr;
        return std::make_unique<WebEngineViewPort>(*engine, *profile, site.holder);
    };
}

BrowserServices WebEngineViewPort::appServices(Site site)
{
    BrowserServices services;
    // The engine ends the whole process when it would run as root with its sandbox on; the
    // app turns the sandbox off for no one, so there a browser pane shows no page instead.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        qCWarning(lcWebView) << "running as root: browser panes show no pages";
    else
        services.makeWebView = maker(std::move(site));
    services.openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    };
    // The clock and the search base stay unset: the session then uses the steady clock, and a
    // caller that wants searches fills in the base.
    return services;
}

void WebEngineViewPort::attach(QQuickItem* container)
{
    if (!m_view)
        return;
    m_container = container;
    m_view->setParentItem(container ? container : m_holder.data());
    // Written after the new parent is set, since an item can only be anchored to its parent or a
    // sibling. A null container clears the anchor, so the view waiting in the holder no longer
    // follows the size of the pane it left.
    QQmlProperty(m_view, QStringLiteral("anchors.fill")).write(QVariant::fromValue<QQuickItem*>(container));
    if (container)
        m_view->setVisible(true);
}

void WebEngineViewPort::detach(QQuickItem* container)
{
    // When a pane moves, its new container may attach before the old one detaches. m_container
    // then names the new one, and the late detach leaves the view where it is.
    if (m_container == container)
        attach(nullptr);
}

// --- Driving the view

std::optional<WebNavigation> WebEngineViewPort::begin(const char* method)
{
    // The number is minted only after the call was delivered, so a failed one leaves the pending
    // number as it was.
    if (!m_view || !QMetaObject::invokeMethod(m_view, method))
        return std::nullopt;
    m_pending = ++m_minted;
    return m_pending;
}

std::optional<WebNavigation> WebEngineViewPort::load(const QUrl& url)
{
    if (!m_view || url.isEmpty())
        return std::nullopt;
    // Set before the property is written, so that a start reported during the write already finds
    // its number.
    m_pending = ++m_minted;
    m_view->setProperty("url", url);
    return m_pending;
}

std::optional<WebNavigation> WebEngineViewPort::goBack()
{
    // Without history no load would start, and a pending number would be left for some unrelated
    // start to take.
    return canGoBack() ? begin("goBack") : std::nullopt;
}

std::optional<WebNavigation> WebEngineViewPort::goForward()
{
    return canGoForward() ? begin("goForward") : std::nullopt;
}

std::optional<WebNavigation> WebEngineViewPort::reloadFromOrigin()
{
    return begin("reloadAndBypassCache");
}

void WebEngineViewPort::stopLoading()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "stop");
}

void WebEngineViewPort::setHidden(bool hidden)
{
    if (!m_view || m_view->isVisible() == !hidden)
        return;
    // The focus held inside goes first, so keys stop reaching a page no one sees.
    if (hidden && m_view->hasActiveFocus())
        m_view->setFocus(false);
    m_view->setVisible(!hidden);
}

std::optional<QUrl> WebEngineViewPort::url() const
{
    const QUrl url = m_view ? m_view->property("url").toUrl() : QUrl();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

QString WebEngineViewPort::title() const
{
    if (!m_view)
        return {};
    const QString title = m_view->property("title").toString();
    // The engine names an untitled page by its address; the session has its own label.
    const QUrl page = m_view->property("url").toUrl();
    // RemoveScheme leaves the two leading slashes, which mid(2) cuts off. For an https page at
    // host/docs/ the titles caught are the full URL, host/docs/ and host/docs.
    if (title == page.toString() || title == page.toString(QUrl::RemoveScheme).mid(2)
        || title == page.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash).mid(2))
        return {};
    return title;
}

bool WebEngineViewPort::isLoading() const
{
    return m_view && m_view->property("loading").toBool();
}

bool WebEngineViewPort::canGoBack() const
{
    return m_view && m_view->property("canGoBack").toBool();
}

bool WebEngineViewPort::canGoForward() const
{
    return m_view && m_view->property("canGoForward").toBool();
}

// --- What the view reports

void WebEngineViewPort::loadingReported(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // A start this port did not ask for is a navigation of the page's own.
        m_current = m_pending ? *m_pending : ++m_minted;
        // A number is used once. With m_minted at 4, load() returns 5 and the next start takes it;
        // a link the page then follows finds nothing pending and becomes 6. Two requests before
        // any start leave only the later number waiting.
        m_pending.reset();
        if (m_client)
            m_client->navigationStarted(m_current);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (m_client)
            m_client->navigationFinished(m_current);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A stop is passed on as a failure too, told apart by the true in the first field, and
        // keeps the engine's own wording.
        if (m_client)
            m_client->navigationFailed(m_current, {true, info.errorString()});
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (!m_client)
            break;
        // The server's own error page is shown like any other page.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            m_client->navigationFinished(m_current);
        else
            m_client->navigationFailed(m_current, {false, failureSentence(info)});
        break;
    }
}

void WebEngineViewPort::navigationReported(QWebEngineNavigationRequest* request)
{
    if (!request)
        return;
    // The engine would hand another app's link to the desktop itself once this returns;
    // refused here, it never does, and the session decides whether to ask.
    const QString scheme = request->url().scheme();
    if (!scheme.isEmpty() && !isEngineScheme(scheme))
        request->reject();
    // The refusal above holds even without a client. With one, a refused link is still reported
    // below, which is how the session learns there is something to offer.
    if (!m_client)
        return;
    const WebNavigationKind kind = kindOf(request->navigationType());
    // Only the app types an address; a link or a form is the user's only right after their
    // own click or key.
    const bool gesture = kind == WebNavigationKind::typed || userJustActed();
    m_client->navigationRequested(request->url(), kind, request->isMainFrame(), gesture);
}

void WebEngineViewPort::newWindowReported(QWebEngineNewWindowRequest* request)
{
    // Left unanswered, the engine makes no window.
    if (request && m_client)
        m_client->newWindowRequested(request->requestedUrl(), request->isUserInitiated());
}

void WebEngineViewPort::dialogReported(QObject* request)
{
    if (!request)
        return;
    // Marking the request accepted keeps the engine from showing its own dialog. The reject that
    // follows answers the page, which would otherwise go on waiting.
    request->setProperty("accepted", true);
    QMetaObject::invokeMethod(request, "dialogReject");
}

void WebEngineViewPort::processTerminated()
{
    // A request that had not started yet must not lend its number to a later load it has nothing
    // to do with.
    m_pending.reset();
    if (m_client)
        m_client->contentProcessTerminated();
}

void WebEngineViewPort::focusReported()
{
    if (m_client && m_view && m_view->isVisible())
        m_client->focused();
}

void WebEngineViewPort::unshowableReported(const QUrl& url)
{
    if (m_client)
        m_client->unshowableResponse(url);
}

void WebEngineViewPort::urlNotified()
{
    // The call carries no value; the new one is read back through url(). The three reports below
    // work the same way with their own getters.
    if (m_client)
        m_client->urlChanged();
}

void WebEngineViewPort::titleNotified()
{
    if (m_client)
        m_client->pageTitleChanged();
}

void WebEngineViewPort::loadingNotified()
{
    if (m_client)
        m_client->loadingChanged();
}

void WebEngineViewPort::historyNotified()
{
    if (m_client)
        m_client->historyChanged();
}

// --- The user's own input

void WebEngineViewPort::watchWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    // The filter follows the view, so input in a window it has left no longer counts as the user
    // acting on this page.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool WebEngineViewPort::eventFilter(QObject* watched, QEvent* event)
{
    // Every path returns false: the filter only watches, and the event goes on to its receiver.
    if (watched != m_window || !m_view || !m_view->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        // The whole window is watched, so the point is mapped into the view and clicks beside the
        // page are left out. The release restarts the timer as well, because a link is followed on
        // release and the button may have been held for long.
        const QPointF at = static_cast<QMouseEvent*>(event)->scenePosition();
        if (m_view->contains(m_view->mapFromScene(at)))
            m_lastUserInput.start();
        break;
    }
    case QEvent::KeyPress:
        // A key has no position, so focus decides whether it was meant for the page.
        if (m_view->hasActiveFocus())
            m_lastUserInput.start();
        break;
    default: break;
    }
    return false;
}

bool WebEngineViewPort::userJustActed() const
{
    // The timer is invalid until the first input, so a page that loads before the user has touched
    // it has no gesture to claim.
    return m_lastUserInput.isValid() && m_lastUserInput.elapsed() <= kGestureWindowMs;
}

} // namespace qv
