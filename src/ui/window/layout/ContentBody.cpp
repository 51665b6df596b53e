/*
 * Turns the window's navigation state and the stores into the values that the content view's QML
 * layout binds to. The work centres on update: it gathers route, overlay, selection and draft into
 * WorkAreaInputs, lets WorkAreas::of pick the layer and the areas, then stores and announces what
 * differs. The wizard and hand-off models are created and dismissed from that pass, while their
 * launch, send and cancel just close the overlay and leave the dropping to a later pass. User
 * actions go the other way, into the navigation or a store.
 */
#include "ContentBody.h"

#include "ContentNavigation.h"
#include "ContentWiring.h"
#include "PlannedCapability.h"
#include "SwarmFeed.h"

#include "app/workspaces/TildePath.h"
#include "app/workspaces/WorkspaceStore.h"
#include "panes/launch/LaunchWizardModel.h"
#include "panes/store/SessionStore.h"
#include "terminal/agents/AgentAvailability.h"

namespace qv {

// The workspace and pane stores may be null, and each is connected only when present. The
// navigation's own change signal is not connected here, so whoever builds the body has to route it
// to update.
ContentBody::ContentBody(Environment environment, QObject* parent)
    : QObject(parent), m_env(environment)
{
    Q_ASSERT(m_env.navigation);
    if (m_env.workspaces) {
        connect(m_env.workspaces, &WorkspaceStore::workspacesChanged, this, &ContentBody::update);
        connect(m_env.workspaces, &WorkspaceStore::lastPersistenceErrorChanged, this,
                &ContentBody::workspaceNoticeChanged);
    }
    if (m_env.panes) {
        m_feed = new SwarmFeed(m_env.panes, &m_swarm, this);
        connect(m_env.panes, &SessionStore::handoffDraftChanged, this, &ContentBody::update);
    }
    // The first pass fills the properties from the current state, before any change signal has
    // arrived.
    update();
}

// Both models are built without a parent, so the QObject tree does not delete them. A null pointer
// is fine here, since delete ignores it.
ContentBody::~ContentBody()
{
    delete m_launchWizard;
    delete m_handoff;
}

// The returned strings are what the QML layout compares against, so renaming one means changing
// the layout with it. The switch has no default, which lets the compiler warn about a new
// enumerator.
QString ContentBody::layerName() const
{
    switch (m_areas.layer) {
    case WorkAreas::Layer::routeContent: return QStringLiteral("routeContent");
    case WorkAreas::Layer::agentEditor: return QStringLiteral("agentEditor");
    case WorkAreas::Layer::launchWizard: return QStringLiteral("launchWizard");
    case WorkAreas::Layer::handoff: return QStringLiteral("handoff");
    }
    return {};
}

QString ContentBody::routeContentName() const
{
    switch (m_areas.routeContent) {
    case WorkAreas::RouteContent::none: return {};
    case WorkAreas::RouteContent::destination: return QStringLiteral("destination");
    case WorkAreas::RouteContent::settings: return QStringLiteral("settings");
    }
    return {};
}

QString ContentBody::workspaceNotice() const
{
    return m_env.workspaces ? m_env.workspaces->lastPersistenceErrorText() : QString();
}

QObject* ContentBody::launchWizardObject() const
{
    return m_launchWizard;
}

// The pane is not owned: the QPointer reads null once the pane is destroyed elsewhere.
void ContentBody::setChatPane(QObject* pane)
{
    if (m_chatPane == pane)
        return;
    m_chatPane = pane;
    emit chatPaneChanged();
}

QObject* ContentBody::handoffObject() const
{
    return m_handoff;
}

// Text that names no destination gives an empty map, so a caller has to expect the three keys to
// be absent.
QVariantMap ContentBody::destinationHeader(const QString& destination)
{
    const auto d = AppDestination::fromRawValue(destination);
    if (!d)
        return {};
    return {{QStringLiteral("title"), d->title()},
            {QStringLiteral("subtitle"), d->subtitle()},
            {QStringLiteral("icon"), d->icon()}};
}

QVariantList ContentBody::plannedCapabilities(const QString& destination)
{
    const auto d = AppDestination::fromRawValue(destination);
    if (!d)
        return {};
    QVariantList list;
    for (const auto& capability : PlannedCapability::of(*d)) {
        list.append(QVariantMap{{QStringLiteral("icon"), capability.icon},
                                {QStringLiteral("title"), capability.title},
                                {QStringLiteral("detail"), capability.detail}});
    }
    return list;
}

// Recomputes everything from the navigation and the stores, and emits a signal only for a value
// that differs from the stored one. That makes repeated calls cheap, and change signals can be
// connected to it freely. It can re-enter itself through closeOverlay.
void ContentBody::update()
{
    ContentNavigation& nav = *m_env.navigation;
    const AppRoute route = nav.route();
    const auto overlay = nav.overlay();
    WorkAreaInputs in;
    in.route = route;
    if (overlay)
        in.overlay = overlay->overlay();
    const auto workspace = nav.selectedWorkspace();
    in.hasSelectedWorkspace = workspace.has_value();
    // A draft alone is not enough: its workspace must still resolve, or the hand-off has no place
    // to run in.
    if (m_env.panes && m_env.panes->handoffDraft())
        in.handoffShowable = nav.workspaceAtPath(m_env.panes->handoffDraft()->workspaceID).has_value();
    in.agentPaneMounted = nav.agentPaneMounted();
    in.chatPaneMounted = nav.chatPaneMounted();

    // A rename or a new icon changes the value under the same selection.
    const Workspace shown = workspace.value_or(Workspace());
    if (shown != m_workspace) {
        m_workspace = shown;
        emit workspaceChanged();
    }

    const WorkAreas areas = WorkAreas::of(in);
    // An overlay that cannot show (the wizard with no workspace, a hand-off whose draft or
    // workspace is gone) would leave the workspace route blank: the code area hides under
    // any overlay. It goes at once, taking any stale draft with it; the close comes back
    // here through the navigation's change, and once more below in case it did not.
    if (overlay && areas.overlayIsInactive && !m_closingStaleOverlay) {
        // Closing the overlay can call update again before it returns. The flag keeps that inner
        // pass from closing the same overlay a second time.
        m_closingStaleOverlay = true;
        nav.closeOverlay();
        m_closingStaleOverlay = false;
        // The areas computed above still describe the closed overlay, so they are thrown away and
        // a fresh pass takes over. If the overlay is still there, this pass goes on with what it
        // has and does not retry, which rules out endless recursion.
        if (!nav.overlay()) {
            update();
            return;
        }
    }
    const auto destination = route.destinationValue();
    const QString destinationName = destination ? destination->rawValue() : QString();
    const bool hasAgent = nav.hasSelectedAgent();
    const bool showsWizard = areas.layer == WorkAreas::Layer::launchWizard;
    // The dereference relies on WorkAreas::of choosing the wizard layer only when
    // hasSelectedWorkspace was set.
    if (showsWizard)
        presentLaunchWizard(*workspace);
    const bool showsHandoff = areas.layer == WorkAreas::Layer::handoff;
    if (showsHandoff)
        presentHandoff();
    // One signal covers all four values, and they are all stored before it is emitted, so a
    // binding that reads several of them sees one consistent state.
    if (areas != m_areas || destinationName != m_destination || in.hasSelectedWorkspace != m_hasWorkspace
        || hasAgent != m_hasAgent) {
        m_areas = areas;
        m_destination = destinationName;
        m_hasWorkspace = in.hasSelectedWorkspace;
        m_hasAgent = hasAgent;
        emit areasChanged();
    }
    // Has to stay below areasChanged. When the wizard closes, the layer first moves from
    // "launchWizard" to, say, "routeContent", and only then does launchWizard become null. The
    // hand-off follows the same order.
    if (!showsWizard)
        dismissLaunchWizard();
    if (!showsHandoff)
        dismissHandoff();
}

// Compares drafts by id: a second call for the same draft keeps the model and whatever was edited
// in it, while a draft with another id replaces it.
void ContentBody::presentHandoff()
{
    const std::optional<HandoffDraft>& draft = m_env.panes ? m_env.panes->handoffDraft() : std::nullopt;
    const std::optional<Workspace> workspace = draft ? m_env.navigation->workspaceAtPath(draft->workspaceID)
                                                     : std::nullopt;
    if (!draft || !workspace || (m_handoff && m_handoffDraftID == draft->id))
        return;
    // The old model may be the one whose call led here, so it is destroyed from the event loop
    // rather than at once.
    if (m_handoff)
        m_handoff->deleteLater();
    AgentAvailability* availability = m_env.availability ? m_env.availability : &AgentAvailability::shared();
    ContentNavigation* nav = m_env.navigation;
    SessionStore* panes = m_env.panes;
    // Sending and cancelling both close the overlay and drop the captured draft.
    auto close = [nav, panes] {
        // Captures plain pointers instead of the body, so the navigation and the pane store must
        // outlive the model.
        panes->setHandoffDraft(std::nullopt);
        nav->closeOverlay();
    };
    // The draft and the workspace are captured by value, because close clears the stored draft and
    // the selection may have moved by the time the user sends. The hand-off is performed first and
    // the overlay closed after it.
    m_handoff = new HandoffViewModel(*draft, availability,
                                     [panes, close, held = *draft, place = *workspace](const QString& packet,
                                                                                       CodingAgent destination) {
                                         panes->performHandoff(packet, held, destination, place);
                                         close();
                                     });
    connect(m_handoff, &HandoffViewModel::cancelled, this, close);
    // The id and the path are set before the signal, since handoff and handoffWorkspacePath share
    // it and are read together.
    m_handoffDraftID = draft->id;
    m_handoffWorkspacePath = workspace->abbreviatedPath();
    emit handoffChanged();
}

void ContentBody::dismissHandoff()
{
    if (!m_handoff)
        return;
    m_handoff->deleteLater();
    // The pointer is cleared now although the object lives until the event loop runs, so readers
    // of the signal already see no model.
    m_handoff = nullptr;
    m_handoffDraftID = QUuid();
    m_handoffWorkspacePath.clear();
    emit handoffChanged();
}

// Wizards are matched by workspace id alone, so another change to the workspace value leaves the
// open wizard and its entries in place.
void ContentBody::presentLaunchWizard(const Workspace& workspace)
{
    if (m_launchWizard && m_launchWizard->workspace().id() == workspace.id())
        return;
    // Another workspace was selected under the open sheet: the sheet starts over for it.
    const bool replacing = m_launchWizard;
    if (m_launchWizard)
        m_launchWizard->deleteLater();
    AgentAvailability* availability = m_env.availability ? m_env.availability : &AgentAvailability::shared();
    m_launchWizard = new LaunchWizardModel(workspace, m_env.panes, availability);
    ContentNavigation* nav = m_env.navigation;
    // Neither slot drops the wizard itself; update does that once the layer has moved on.
    connect(m_launchWizard, &LaunchWizardModel::launched, this, [nav] { nav->closeOverlay(); });
    connect(m_launchWizard, &LaunchWizardModel::cancelled, this, [nav] { nav->closeOverlay(); });
    emit launchWizardChanged();
    // The sheet on screen keeps its view, which announced its appearance to the old wizard.
    if (replacing)
        m_launchWizard->appear();
}

void ContentBody::dismissLaunchWizard()
{
    if (!m_launchWizard)
        return;
    m_launchWizard->deleteLater();
    m_launchWizard = nullptr;
    emit launchWizardChanged();
}

QObject* ContentBody::paneStoreObject() const
{
    return m_env.panes;
}

void ContentBody::addWorkspace()
{
    if (!m_env.workspaces)
        return;
    // The chooser answers later; the body may be gone by then.
    m_env.workspaces->chooseAndAdd([self = QPointer<ContentBody>(this)](const WorkspaceAddOutcome& outcome) {
        if (!self)
            return;
        // Does nothing when no added folder is held by the store; the update below runs either
        // way.
        ContentWiring::selectAddedWorkspace(*self->m_env.navigation, outcome);
        self->update();
    });
}

void ContentBody::createAgent()
{
    m_env.navigation->openNewAgentEditor();
}

// Without a selected workspace there is nothing to configure, and the call is ignored.
void ContentBody::configureWorkspace()
{
    if (const auto workspace = m_env.navigation->selectedWorkspace())
        m_env.navigation->openLaunchWizard(workspace->path);
}

void ContentBody::focusSession(const QString& sessionID)
{
    // QUuid::fromString gives a null id for malformed text, so a bad string from QML ends here and
    // never reaches the navigation.
    const QUuid id = QUuid::fromString(sessionID);
    if (!id.isNull())
        m_env.navigation->focusSession(id);
}

} // namespace qv
