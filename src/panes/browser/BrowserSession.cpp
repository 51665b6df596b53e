/*
 * Runs the page of one browser pane: it passes load, history and reload requests to a web view
 * port and turns the port's reports into title, address, loading and failure state. A tracked
 * navigation is stored with a generation number, and a finish or failure counts only while that
 * pair is current, so late results of replaced or stopped navigations are dropped. New windows,
 * links to other apps and downloads need a user action and are spaced by a minimum interval.
 * Without a port the session still records the address asked for, and once closed it ignores the
 * port's reports.
 */
#include "panes/browser/BrowserSession.h"

#include "panes/browser/BrowserAddress.h"
#include "panes/store/BrowserPaneSnapshot.h"

#include <QLoggingCategory>

#include <utility>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcBrowser, "qv.browser")

const QString kProcessStopped = QStringLiteral("The page process stopped. Reload to continue.");
const QString kLoadFailed = QStringLiteral("The page could not be loaded.");

// A steady clock, so changing the system time neither shortens nor stretches the interval
// takeOpening measures.
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool isUserStarted(WebNavigationKind kind)
{
    return kind == WebNavigationKind::typed || kind == WebNavigationKind::linkClicked
           || kind == WebNavigationKind::formSubmitted;
}

} // namespace

BrowserSession::BrowserSession(const Workspace& workspace, const QUuid& paneID, const std::optional<QUrl>& initialURL,
                               BrowserServices services, QObject* parent)
    : PaneSessionBase(workspace, paneID, parent), m_services(std::move(services)), m_title(QStringLiteral("Browser"))
{
    // takeOpening calls the clock without testing it, so one must be set here.
    if (!m_services.clock)
        m_services.clock = steadyNow;
    if (initialURL)
        if (std::optional<QString> label = pageLabel(*initialURL))
            m_title = *label;
    if (m_services.makeWebView)
        m_port = m_services.makeWebView();
    // The client is set before the first load so that reports of that load reach this session.
    if (m_port)
        m_port->setClient(this);
    if (initialURL)
        load(*initialURL);
}

BrowserSession::~BrowserSession()
{
    // Keeps the port from reporting to a session that is being destroyed.
    if (m_port)
        m_port->setClient(nullptr);
}

PaneDragGhost BrowserSession::dragGhost() const
{
    using Liveness = PaneDragGhost::Liveness;
    // A failure outranks loading: a pane with both shows as failed.
    const Liveness liveness = m_failure ? Liveness::failed : m_isLoading ? Liveness::running : Liveness::idle;
    return {m_title, PaneDragGhost::Mark::browser(), liveness};
}

void BrowserSession::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void BrowserSession::setFailure(std::optional<QString> failure)
{
    if (m_failure == failure)
        return;
    m_failure = std::move(failure);
    emit stateChanged();
}

void BrowserSession::setAddress(const QString& address)
{
    if (m_address == address)
        return;
    m_address = address;
    emit stateChanged();
}

void BrowserSession::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit stateChanged();
}

std::optional<QUrl> BrowserSession::currentURL() const
{
    // Until the web view has committed to a page, the page asked for stands for it, so a
    // session saved while a restored pane is still loading keeps the pane's address.
    if (m_port)
        if (std::optional<QUrl> url = m_port->url(); url && !url->isEmpty())
            return url;
    return m_requestedURL;
}

// --- Navigating

void BrowserSession::load(const QUrl& url)
{
    if (isClosed())
        return;
    // The fields are set directly and announced by one stateChanged below, where setFailure and
    // setAddress would each emit their own.
    m_failure.reset();
    m_isBlank = false;
    m_address = displayAddress(url);
    if (std::optional<QString> label = pageLabel(url))
        setTitle(*label);
    m_requestedURL = url;
    emit stateChanged();
    if (m_port)
        trackNavigation(m_port->load(url));
}

void BrowserSession::goBack()
{
    if (!isClosed() && m_port)
        trackNavigation(m_port->goBack());
}

void BrowserSession::goForward()
{
    if (!isClosed() && m_port)
        trackNavigation(m_port->goForward());
}

void BrowserSession::reload()
{
    if (isClosed())
        return;
    setFailure(std::nullopt);
    // Without a port there is nothing to reload, so the last requested URL goes through load
    // again.
    if (m_port)
        trackNavigation(m_port->reloadFromOrigin());
    else if (m_requestedURL)
        load(*m_requestedURL);
}

void BrowserSession::stopLoading()
{
    if (isClosed())
        return;
    // Invalidated before the port is told to stop, so a failure reported for the stopped load no
    // longer matches and shows no message.
    invalidateNavigations();
    if (m_port)
        m_port->stopLoading();
}

// --- Navigation generations

void BrowserSession::trackNavigation(std::optional<WebNavigation> navigation)
{
    if (isClosed() || !navigation)
        return;
    // A navigation `load` already tracked is reported again when it starts.
    if (m_honoured && m_honoured->first == *navigation && m_honoured->second == m_generation)
        return;
    // With the generation at 4, loading A stores (A, 5). Going back then stores (B, 6), and a late
    // failure of A matches nothing. A request that returned no navigation leaves the stored pair
    // as it was.
    ++m_generation;
    m_honoured = std::pair{*navigation, m_generation};
}

void BrowserSession::invalidateNavigations()
{
    ++m_generation;
    m_honoured.reset();
}

// True at most once for a tracked navigation, because success clears the pair; a second report for
// it is ignored.
bool BrowserSession::settleNavigation(std::optional<WebNavigation> navigation)
{
    if (isClosed() || !navigation || !m_honoured || m_honoured->first != *navigation
        || m_honoured->second != m_generation)
        return false;
    m_honoured.reset();
    return true;
}

// --- What the web view reports

void BrowserSession::navigationStarted(std::optional<WebNavigation> navigation)
{
    if (isClosed())
        return;
    // Navigations the page begins by itself, not through load, are first tracked here.
    trackNavigation(navigation);
    setFailure(std::nullopt);
}

void BrowserSession::navigationFinished(std::optional<WebNavigation> navigation)
{
    if (!settleNavigation(navigation))
        return;
    // The user's navigation became a page, not a download.
    m_userNavigationPending = false;
    setFailure(std::nullopt);
}

void BrowserSession::navigationFailed(std::optional<WebNavigation> navigation, const WebLoadError& error)
{
    // Settling comes first, so a cancelled navigation is used up too, though it shows no failure.
    if (!settleNavigation(navigation) || error.cancelled)
        return;
    setFailure(error.message.trimmed().isEmpty() ? kLoadFailed : error.message);
}

void BrowserSession::contentProcessTerminated()
{
    if (isClosed())
        return;
    // Without this, a late finish of the lost page would clear the message set below, or a late
    // failure would replace it.
    invalidateNavigations();
    setLoading(false);
    setFailure(kProcessStopped);
}

void BrowserSession::navigationRequested(const QUrl& url, WebNavigationKind kind, bool mainFrame, bool userGesture)
{
    // A redirect carries on the navigation that led to it; a subframe's leaves the page's
    // own standing as it was.
    if (isClosed() || !mainFrame || kind == WebNavigationKind::redirect)
        return;
    // A URL without a scheme is treated as the view's own. takeOpening stands last in the inner
    // condition because it starts the interval, which a request refused on other grounds must not
    // use up.
    if (!url.scheme().isEmpty() && !isEngineScheme(url.scheme())) {
        // Another app's link: the view never opens it; the user is asked, when it was theirs.
        if (userGesture && kind == WebNavigationKind::linkClicked && m_services.openExternally
            && takeOpening(m_lastExternalOpen)) {
            m_externalRequest = url;
            emit stateChanged();
        }
        return;
    }
    // Assigned, not only set: a main-frame navigation without a user gesture withdraws the
    // permission an earlier one left for a download.
    m_userNavigationPending = userGesture && isUserStarted(kind);
}

// `last` moves only when an opening is allowed, so refused tries do not prolong the wait. If the
// interval were 1000 ms, an opening at 5000 would refuse 5900 and allow 6000. External openings
// and new panes pass separate times, so neither holds up the other.
bool BrowserSession::takeOpening(std::optional<std::chrono::milliseconds>& last)
{
    const std::chrono::milliseconds now = m_services.clock();
    if (last && now - *last < kOpenInterval)
        return false;
    last = now;
    return true;
}

void BrowserSession::unshowableResponse(const QUrl& url)
{
    if (isClosed() || !m_userNavigationPending || url.isEmpty())
        return;
    // One download per navigation the user started, never a stream of them.
    m_userNavigationPending = false;
    // The pending mark is already cleared, so a download refused by the interval is not tried
    // again later.
    if (m_services.openExternally && takeOpening(m_lastExternalOpen))
        m_services.openExternally(url);
}

void BrowserSession::newWindowRequested(const QUrl& url, bool userInitiated)
{
    if (isClosed() || url.isEmpty())
        return;
    if (!isWebAddress(url)) {
        // Logged once per session, so a page that keeps asking cannot fill the log; only the
        // scheme is written, not the address.
        if (!m_loggedDroppedWindow)
            qCInfo(lcBrowser) << "a page's new window for a" << url.scheme() << "address was dropped";
        m_loggedDroppedWindow = true;
        return;
    }
    if (!userInitiated || !takeOpening(m_lastNewPane))
        return;
    // With no handler for new panes, the page opens in this one, replacing what it shows.
    if (m_onOpenInNewPane)
        m_onOpenInNewPane(url);
    else
        load(url);
}

void BrowserSession::urlChanged()
{
    if (isClosed() || !m_port)
        return;
    const std::optional<QUrl> url = m_port->url();
    if (url)
        setAddress(displayAddress(*url));
    // Repeated reports of the same URL call the snapshot callback once. The address is updated
    // before it, so the callback finds the new one.
    if (url && url != m_announcedURL) {
        m_announcedURL = url;
        if (m_onSnapshotChanged)
            m_onSnapshotChanged();
    }
}

void BrowserSession::pageTitleChanged()
{
    if (isClosed() || !m_port)
        return;
    QString candidate = m_port->title().trimmed();
    if (candidate.isEmpty()) {
        // An untitled page never keeps the last page's title: its host stands in, or the
        // pane's own name for a page without one (about:blank).
        const std::optional<QUrl> url = m_port->url();
        // With no URL to name the page by, the present title stays.
        if (!url)
            return;
        candidate = pageLabel(*url).value_or(QStringLiteral("Browser"));
    }
    setTitle(candidate);
}

void BrowserSession::loadingChanged()
{
    if (!isClosed() && m_port)
        setLoading(m_port->isLoading());
}

void BrowserSession::historyChanged()
{
    if (isClosed() || !m_port)
        return;
    const bool back = m_port->canGoBack();
    const bool forward = m_port->canGoForward();
    // Both flags are compared together, so a step that changes both emits one stateChanged.
    if (back == m_canGoBack && forward == m_canGoForward)
        return;
    m_canGoBack = back;
    m_canGoForward = forward;
    emit stateChanged();
}

void BrowserSession::focused()
{
    if (!isClosed())
        noteFocused();
}

// --- Handing the address on

std::optional<QUrl> BrowserSession::addressURL() const
{
    if (std::optional<QUrl> url = currentURL(); url && !url->isEmpty())
        return url;
    return resolve(m_address);
}

std::optional<QUrl> BrowserSession::resolve(const QString& typed) const
{
    return resolveBrowserAddress(typed, m_services.searchBase.value_or(defaultWebSearchBase()));
}

QString BrowserSession::externalRequestText() const
{
    return m_externalRequest ? m_externalRequest->toDisplayString() : QString();
}

void BrowserSession::openExternalRequest()
{
    if (isClosed() || !m_externalRequest)
        return;
    // The request is taken out before listeners and the opener run, so a second call made from
    // either finds nothing to open.
    const QUrl url = *std::exchange(m_externalRequest, std::nullopt);
    emit stateChanged();
    if (m_services.openExternally)
        m_services.openExternally(url);
}

void BrowserSession::dismissExternalRequest()
{
    if (!m_externalRequest)
        return;
    m_externalRequest.reset();
    emit stateChanged();
}

void BrowserSession::copyAddress()
{
    if (const std::optional<QUrl> url = addressURL(); url && m_services.copyText)
        m_services.copyText(url->toString(QUrl::FullyEncoded));
}

void BrowserSession::openInSystemBrowser()
{
    if (const std::optional<QUrl> url = addressURL(); url && m_services.openExternally)
        m_services.openExternally(*url);
}

// --- Closing

void BrowserSession::close()
{
    // The teardown runs only when markClosed returns true, so a repeated close can stop here.
    if (!markClosed())
        return;
    invalidateNavigations();
    if (m_port) {
        m_port->setHidden(true);
        m_port->stopLoading();
        // Detached after the stop, so the port has no client left by the time the callbacks below
        // are emptied. Emptying them also releases whatever they captured.
        m_port->setClient(nullptr);
    }
    setOnFocus({});
    m_onOpenInNewPane = {};
    m_onSnapshotChanged = {};
    m_externalRequest.reset();
}

} // namespace qv
