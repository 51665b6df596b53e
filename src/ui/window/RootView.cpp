#include "ui/window/RootView.h"

#include "agents/pane/AgentHomeWorkspace.h"
#include "app/workspaces/WorkspaceStore.h"
#include "base/Preferences.h"
#include "panes/launch/RoutineLaunchOverlayModel.h"
#include "panes/store/SessionStore.h"
#include "resources/AppResources.h"
#include "telemetry/analytics/Analytics.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/window/AppSession.h"
#include "account/CreditStore.h"
#include "ui/window/content/AgentMindStoreInterface.h"
#include "ui/window/content/AgentProfileStoreInterface.h"
#include "ui/window/content/ContentView.h"

#include <QPointer>
#include <QTimer>

namespace qv {

RootView::RootView(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    Q_ASSERT(m_env.auth && m_env.credits);
    if (!m_env.defaults)
        m_env.defaults = &Preferences::standard();
    if (!m_env.sleep)
        m_env.sleep = continuousSleep();
    if (!m_env.later)
        m_env.later = [this](std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); };
    m_dark = prefersDarkAppearance(*m_env.defaults);
    connect(m_env.defaults, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kAppearanceKey))
            reloadAppearance();
    });
    connect(m_env.auth, &AuthStore::phaseChanged, this, &RootView::phaseDidChange);
    if (isPerformanceFlavour()) {
        m_cover = std::make_unique<RoutineLaunchOverlayModel>(
            m_env.coverTimers ? *m_env.coverTimers : SessionTimerSource::system());
        updateCover();
        connect(this, &RootView::changed, this, &RootView::updateCover);
        connect(m_cover.get(), &RoutineLaunchOverlayModel::coverFinished, this, &RootView::finishSplash);
    }
}

RootView::~RootView()
{
    if (m_cancelLaunchSlow)
        m_cancelLaunchSlow();
}

AuthStore::Phase RootView::phase() const
{
    return m_env.auth->phase();
}

QString RootView::screen() const
{
    switch (phase()) {
    case AuthStore::Phase::restoring: return QStringLiteral("restoring");
    // An account is optional: local work opens the same with or without one.
    case AuthStore::Phase::signingIn:
    case AuthStore::Phase::signedOut:
    case AuthStore::Phase::signedIn: break;
    }
    return surfaceReleased() ? QStringLiteral("signedIn") : QStringLiteral("restoring");
}

int RootView::phaseAnimationKey() const
{
    switch (phase()) {
    case AuthStore::Phase::restoring: return 0;
    case AuthStore::Phase::signedIn:
    case AuthStore::Phase::signingIn:
    case AuthStore::Phase::signedOut: return 1;
    }
    return 0;
}

bool RootView::captionIsClaim() const
{
    switch (phase()) {
    case AuthStore::Phase::restoring: return !m_launchIsSlow;
    case AuthStore::Phase::signingIn:
    case AuthStore::Phase::signedOut:
    case AuthStore::Phase::signedIn: return true;
    }
    return true;
}

QString RootView::captionStatus() const
{
    if (captionIsClaim())
        return {};
    return QStringLiteral("Signing you back in");
}

QObject* RootView::sessionObject() const
{
    return m_session.get();
}

QObject* RootView::coverObject() const
{
    return m_cover.get();
}

QUrl RootView::logoSource()
{
    return QUrl(QStringLiteral("qrc") + AppResources::logoSymbolPath());
}

void RootView::updateCover()
{
    if (!m_cover)
        return;
    m_cover->setCaption(captionIsClaim() ? SplashCaption::claim() : SplashCaption::withStatus(captionStatus()));
    m_cover->setSurfaceReady(surfaceReady());
}

QObject* RootView::contentObject() const
{
    return m_content.get();
}

void RootView::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_env.markFirstFrame)
        m_env.later(m_env.markFirstFrame);
    markInteractiveIfReady();

    QPointer<RootView> self(this);
    m_cancelLaunchSlow = m_env.sleep(kLaunchSlowDelay, [self] {
        if (!self)
            return;
        self->m_cancelLaunchSlow = nullptr;
        if (!self->surfaceReady() && !self->m_launchIsSlow) {
            self->m_launchIsSlow = true;
            emit self->changed();
        }
    });
    if (m_env.restoreAccount)
        m_env.restoreAccount();
    else
        m_env.auth->restore();
}

void RootView::prepareReveal()
{
    if (m_preparingReveal)
        return;
    m_preparingReveal = true;
    updateSurface();
    emit changed();
}

void RootView::finishSplash()
{
    if (m_splashDone)
        return;
    m_splashDone = true;
    updateSurface();
    emit changed();
    markInteractiveIfReady();
}

void RootView::applicationDidBecomeActive()
{
    if (phase() != AuthStore::Phase::signedIn)
        return;
    QPointer<CreditStore> credits(m_env.credits);
    m_env.auth->verifySession([credits] {
        if (credits)
            credits->refresh();
    });
}

void RootView::markInteractiveIfReady()
{
    if (m_interactiveMarked || !surfaceReady())
        return;
    if (!isPerformanceFlavour() && !m_splashDone)
        return;
    m_interactiveMarked = true;
    if (m_env.markInteractive)
        m_env.markInteractive();
    // The backend deferred at launch starts now, replaying what was held, so the event
    // below is the first one it sends straight through.
    Analytics::attachPendingBackend();
    Analytics::capture(AnalyticsEvent::appInteractive,
                       {{QStringLiteral("auth_phase"), AnalyticsValue::string(analyticsName(phase()))}});
    emit changed();
}

void RootView::phaseDidChange()
{
    // The window's stores belong to the data folder and stay; only the balance is the
    // account's.
    if (phase() != AuthStore::Phase::signedIn)
        m_env.credits->reset();
    else if (m_session) {
        m_env.credits->attach(m_env.auth);
        m_env.credits->refresh();
    }
    updateSurface();
    emit changed();
    markInteractiveIfReady();
}

void RootView::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    if (m_content)
        m_content->setReduceMotion(reduce);
}

// The surface's session is built once the phase first leaves restoring (never while the
// splash still hides the launch) and kept across sign-out and sign-in: its stores belong to
// the data folder, not to an account.
void RootView::updateSurface()
{
    const bool shown = screen() == QLatin1String("signedIn");
    if (shown && !m_session) {
        AppSession::Stores stores = m_env.sessionStores;
        stores.terminals = m_env.terminals;
        m_session = std::make_unique<AppSession>(stores);
        ContentView::Environment content = ContentView::environmentOf(*m_session);
        content.defaults = m_env.defaults;
        content.auth = m_env.auth;
        m_content = std::make_unique<ContentView>(std::move(content));
        m_content->setReduceMotion(m_reduceMotion);
        if (m_env.makeSurfaceContent)
            m_surfaceContent = m_env.makeSurfaceContent(*m_session, *m_content);
        restoreWindowSession();
        m_env.credits->attach(m_env.auth);
        if (phase() == AuthStore::Phase::signedIn)
            m_env.credits->refresh();
    } else if (!shown && m_session) {
        m_surfaceContent.reset();
        m_content.reset();
        // Leaving the signed-in window saves it, then ends what its panes started; their
        // groups get their normal grace.
        flushWindowSession();
        m_session->sessionStore().closeAll(false);
        m_session.reset();
    }
}

void RootView::closeAllPanes()
{
    // A shown window's own quit hook saves and closes, in its order with the rest of the
    // session; this one stands in only before the window was shown.
    if (!m_session || (m_content && m_content->hasSessionHook()))
        return;
    // Saved before closing: a window saved after its panes were closed would come back empty.
    flushWindowSession();
    m_session->sessionStore().closeAll(true);
}

QObject* RootView::sessionPersistence() const
{
    if (!m_session || !m_session->ownsPanes())
        return nullptr;
    return m_session->sessionStore().sessionPersistence();
}

void RootView::restoreWindowSession()
{
    if (!m_session->ownsPanes())
        return;
    SessionStore& store = m_session->sessionStore();
    SessionPersistence* persistence = store.sessionPersistence();
    if (!persistence)
        return;
    QPointer<WorkspaceStore> workspaces(&m_session->workspaceStore());
    // The stored agents' homes are workspaces too, so the terminals an agent runs at home come
    // back like any other; a deleted agent's home is no longer listed, so what was kept of it
    // goes like a removed workspace's. The session owns the stores read here and the
    // controller that asks.
    AgentProfileStoreInterface* profiles = m_session->profileStore();
    AgentMindStoreInterface* homes = m_session->mindStore();
    persistence->restore(store, [workspaces, profiles, homes] {
        QList<Workspace> usable = workspaces ? workspaces->workspaces() : QList<Workspace>();
        if (profiles && homes)
            for (const AgentProfileSummary& agent : profiles->profiles())
                usable << agentHomeWorkspace(homes->base(), agent.id, agent.name);
        return usable;
    });
    persistence->observe(store);
}

void RootView::flushWindowSession()
{
    if (!m_session->ownsPanes())
        return;
    SessionStore& store = m_session->sessionStore();
    if (SessionPersistence* persistence = store.sessionPersistence())
        persistence->flushNow(store);
}

void RootView::reloadAppearance()
{
    const bool dark = prefersDarkAppearance(*m_env.defaults);
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit appearanceChanged();
}

} // namespace qv
