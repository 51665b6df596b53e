/*
 * Tracks one pane drag from press to drop against weakly held view regions. A begin publishes the
 * source and installs a mouse-up monitor; moves then recompute the phase, the eligible workspaces
 * and the swap target; the release reaches end, which runs a callback from that last computed
 * state and clears everything. Hit tests compare window rectangles with the event's window
 * position, while swap targets come from the layout in canvas space. Cancelling clears the drag
 * but leaves the monitor installed, because the later release or press must lift the suppression.
 */
#include "PaneDragController.h"

#include "ui/kit/AssignIfChanged.h"

#include <QEvent>

#include <cmath>

namespace qv {

namespace {

using Regions = QList<QPointer<QObject>>;

void prune(Regions& regions)
{
    regions.removeIf([](const QPointer<QObject>& view) { return view.isNull(); });
}

// Copies the key's list, drops dead views, appends the view unless it is already there, and stores
// the list back. Registering the same view twice therefore leaves one entry, and one unregister
// removes it.
template <typename Map, typename Key>
void addRegion(Map& map, const Key& key, QObject* view)
{
    if (!view)
        return;
    Regions regions = map.value(key);
    prune(regions);
    if (!regions.contains(view))
        regions.append(view);
    map.insert(key, regions);
}

template <typename Map, typename Key>
void removeRegion(Map& map, const Key& key, QObject* view)
{
    auto it = map.find(key);
    if (it == map.end())
        return;
    it->removeIf([view](const QPointer<QObject>& region) { return region.isNull() || region.data() == view; });
    // Erasing the emptied key keeps the map from collecting ids of closed panes or removed rows.
    // Pruning alone leaves the key behind with an empty list.
    if (it->isEmpty())
        map.erase(it);
}

// Origin rounded down, far edges rounded up.
PaneRect integral(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const double x = std::floor(r.left());
    const double y = std::floor(r.top());
    // The width is taken from the rounded edges, not by rounding the width itself: a rectangle
    // from 10.4 to 30.6 starts at 10 and is 31 - 10 = 21 wide, so it covers the whole original.
    return {x, y, std::ceil(r.right()) - x, std::ceil(r.bottom()) - y};
}

PaneRect paneRect(const QRectF& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

PaneDragController::PaneDragController(PaneDragPlatform& platform, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
{
}

PaneDragController::PaneDragController(PaneDragPlatform& platform, EventMonitor::InstallLocal installLocal,
                                       EventMonitor::Remove remove, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_mouseUpMonitor(std::move(installLocal), &EventMonitor::installApplicationGlobal, std::move(remove))
{
}

PaneDragController::~PaneDragController()
{
    if (m_cursorPushed)
        m_platform.popCursor();
}

void PaneDragController::clearRootOverlay(const QObject* overlay)
{
    if (m_rootOverlay == overlay)
        m_rootOverlay.clear();
}

void PaneDragController::begin(const QUuid& pane, const PaneDragGhost& ghost)
{
    if (m_suppressedUntilRelease)
        return;
    // A second begin without a release in between clears the old drag first, which also pops its
    // cursor, so pushes do not stack up.
    if (m_source)
        reset();
    if (!m_layout || m_layout->leaves().size() < 2)
        return;
    m_source = pane;
    emit sourceChanged();
    m_ghost = ghost;
    emit ghostChanged();
    m_target.reset();
    emit targetChanged();
    m_phase = PaneDragPhase::canvas();
    emit phaseChanged();
    m_eligibleWorkspaceIDs.clear();
    emit eligibleWorkspaceIDsChanged();
    // The flag pairs one push with one pop; reset and the destructor both consult it before
    // popping.
    if (!m_cursorPushed) {
        m_cursorPushed = true;
        m_platform.pushClosedHand();
    }
    // The monitor can still be installed here, since reset does not remove it when one drag
    // replaces another. A second installation would handle the same release twice.
    if (m_mouseUpMonitor.tokens().isEmpty())
        installMouseUpMonitor();
}

void PaneDragController::installMouseUpMonitor()
{
    // A release ends the drag wherever the button comes up, even off the canvas. A press
    // means the button went up somewhere this application could not see, so it also ends a
    // suppression left by a cancel. The event always goes on unchanged.
    QPointer<PaneDragController> self(this);
    m_mouseUpMonitor.addLocal({QEvent::MouseButtonPress, QEvent::MouseButtonRelease},
                              [self](QObject*, QEvent* event) -> QEvent* {
                                  // The handler holds a weak pointer, so an event delivered after
                                  // the controller is gone passes straight through.
                                  if (!self)
                                      return event;
                                  const bool release = self->m_platform.isLeftRelease(*event);
                                  // A press during a drag is ignored. With no drag on, end finds
                                  // no source, runs no callback and just lifts the suppression and
                                  // removes the monitor.
                                  if (release || (self->m_platform.isLeftPress(*event) && !self->isDragging()))
                                      self->end();
                                  return event;
                              });
}

void PaneDragController::move(const PaneDragMouseEvent& event, QPointF pointer)
{
    if (!m_source || !m_layout)
        return;
    m_pointer = pointer;
    emit pointerChanged();

    // The event position is in window coordinates, so it can be mapped into the overlay only when
    // both share a window. Otherwise the canvas pointer stands in.
    if (m_rootOverlay && belongs(m_rootOverlay, event))
        m_overlayPointer = m_platform.mapFromWindow(m_rootOverlay, event.position);
    else
        m_overlayPointer = pointer;
    emit overlayPointerChanged();

    // Copied because the signals below can run listeners, and the source is still needed after
    // them.
    const QUuid source = *m_source;
    const WorkspaceHit hit = workspaceHit(event, source);
    if (assignIfChanged(m_eligibleWorkspaceIDs, hit.eligible))
        emit eligibleWorkspaceIDsChanged();

    // An accepting workspace row wins over the sidebar around it, and the sidebar wins over the
    // canvas. A row that refuses the pane counts as plain sidebar.
    PaneDragPhase phase = hit.hit ? PaneDragPhase::workspace(*hit.hit)
        : isOverSidebar(event)    ? PaneDragPhase::sidebar()
                                  : PaneDragPhase::canvas();
    if (assignIfChanged(m_phase, phase))
        emit phaseChanged();

    // The target starts empty on every move, so leaving the canvas or returning to the source pane
    // withdraws an earlier swap target, and a release there commits nothing.
    std::optional<QUuid> target;
    if (m_phase.kind() == PaneDragPhase::Kind::canvas) {
        if (const auto leaf = m_layout->hitTest(pointer, targetTolerance); leaf && leaf->sessionID != source)
            target = leaf->sessionID;
    }
    if (assignIfChanged(m_target, target))
        emit targetChanged();
}

void PaneDragController::end()
{
    // The callbacks run while the drag state is still set, and abandon clears it afterwards. A
    // release over the sidebar has no target, so it falls through both branches.
    if (m_source) {
        const QUuid source = *m_source;
        if (m_phase.kind() == PaneDragPhase::Kind::workspace) {
            if (m_onCreateTab)
                m_onCreateTab(source, m_phase.workspaceID());
        } else if (m_target) {
            if (m_onSwap)
                m_onSwap(source, *m_target);
        }
    }
    abandon();
}

void PaneDragController::cancel()
{
    // Suppression is set only when a drag was on, because only then is a monitor installed that
    // can lift it. The reset below leaves that monitor in place.
    if (m_source)
        m_suppressedUntilRelease = true;
    reset();
}

// Clears the drag but leaves the suppression flag and the monitor alone, which cancel relies on.
// The signals go out one by one even when nothing changed, so a listener to sourceChanged can
// still see the old phase and target.
void PaneDragController::reset()
{
    if (m_cursorPushed) {
        m_cursorPushed = false;
        m_platform.popCursor();
    }
    m_source.reset();
    emit sourceChanged();
    m_ghost.reset();
    emit ghostChanged();
    m_target.reset();
    emit targetChanged();
    m_phase = PaneDragPhase::idle();
    emit phaseChanged();
    m_eligibleWorkspaceIDs.clear();
    emit eligibleWorkspaceIDsChanged();
}

// The full stop: unlike reset, it also lifts the suppression and removes the monitor, so the next
// begin installs a new one.
void PaneDragController::abandon()
{
    m_suppressedUntilRelease = false;
    reset();
    m_mouseUpMonitor.removeAll();
}

std::optional<PaneDropHighlight> PaneDragController::highlight(const QString& workspaceID) const
{
    switch (m_phase.kind()) {
    case PaneDragPhase::Kind::idle:
    case PaneDragPhase::Kind::canvas:
        return std::nullopt;
    case PaneDragPhase::Kind::workspace:
        if (m_phase.workspaceID() == workspaceID)
            return PaneDropHighlight::active;
        // Leaves the switch rather than returning: while one row is active, the other eligible
        // rows still show as armed.
        break;
    case PaneDragPhase::Kind::sidebar:
        break;
    }
    if (m_eligibleWorkspaceIDs.contains(workspaceID))
        return PaneDropHighlight::armed;
    return std::nullopt;
}

bool PaneDragController::belongs(const QObject* view, const PaneDragMouseEvent& event) const
{
    return m_platform.window(view) == event.window;
}

// Returns the first registered view that is in the event's window, not hidden and large enough;
// later views of the same pane are then not consulted, even if the pointer lies in them.
std::optional<PaneRect> PaneDragController::headerFrame(const QUuid& pane, const PaneDragMouseEvent& event)
{
    auto it = m_headerRegions.find(pane);
    if (it == m_headerRegions.end())
        return std::nullopt;
    prune(*it);
    for (const QPointer<QObject>& view : std::as_const(*it)) {
        if (!belongs(view, event) || m_platform.isHidden(view))
            continue;
        const PaneRect rect = integral(m_platform.windowRect(view));
        // Collapsed views are skipped. One spanning 10.2 to 10.8 rounds out to a width of 11 - 10
        // = 1 and is rejected.
        if (rect.width > 1 && rect.height > 1)
            return rect;
    }
    return std::nullopt;
}

std::optional<QUuid> PaneDragController::headerPane(const PaneDragMouseEvent& event)
{
    if (!m_layout)
        return std::nullopt;
    // Walking the layout's leaves instead of the registry ignores headers of panes that are not
    // laid out, such as those of other tabs.
    for (const PaneLayout::Leaf& leaf : m_layout->leaves()) {
        if (const auto frame = headerFrame(leaf.sessionID, event); frame && frame->contains(event.position))
            return leaf.sessionID;
    }
    return std::nullopt;
}

bool PaneDragController::isExcluded(const QUuid& pane, const PaneDragMouseEvent& event)
{
    auto it = m_exclusions.find(pane);
    if (it == m_exclusions.end())
        return false;
    prune(*it);
    for (const QPointer<QObject>& view : std::as_const(*it)) {
        // Uses the exact rectangle, without the outward rounding headers get, so a no-drag area
        // does not grow past its edges.
        if (belongs(view, event) && paneRect(m_platform.windowRect(view)).contains(event.position))
            return true;
    }
    return false;
}

bool PaneDragController::isOverSidebar(const PaneDragMouseEvent& event)
{
    prune(m_sidebarRegions);
    for (const QPointer<QObject>& view : std::as_const(m_sidebarRegions)) {
        if (belongs(view, event) && !m_platform.isHidden(view)
            && paneRect(m_platform.windowRect(view)).contains(event.position))
            return true;
    }
    return false;
}

PaneDragController::WorkspaceHit PaneDragController::workspaceHit(const PaneDragMouseEvent& event,
                                                                  const QUuid& source)
{
    WorkspaceHit result;
    // A workspace may have several rows registered. The scan stops at one under the pointer, since
    // that row has also proved the workspace visible.
    for (auto it = m_workspaceRegions.begin(); it != m_workspaceRegions.end(); ++it) {
        prune(*it);
        bool visible = false;
        bool underPointer = false;
        for (const QPointer<QObject>& view : std::as_const(*it)) {
            if (!belongs(view, event) || m_platform.isHidden(view))
                continue;
            visible = true;
            if (paneRect(m_platform.windowRect(view)).contains(event.position)) {
                underPointer = true;
                break;
            }
        }
        // The predicate is asked last, and only for workspaces with a visible row in this window.
        // Without a predicate no workspace is eligible, so none can be hit.
        if (!visible || !m_canCreateTab || !m_canCreateTab(source, it.key()))
            continue;
        result.eligible.insert(it.key());
        // The first hit in key order is kept: if rows of "a" and "b" overlap under the pointer,
        // both are eligible but "a" is the hit.
        if (underPointer && !result.hit)
            result.hit = it.key();
    }
    return result;
}

void PaneDragController::registerHeader(QObject* view, const QUuid& pane) { addRegion(m_headerRegions, pane, view); }
void PaneDragController::unregisterHeader(QObject* view, const QUuid& pane)
{
    removeRegion(m_headerRegions, pane, view);
}
void PaneDragController::registerExclusion(QObject* view, const QUuid& pane) { addRegion(m_exclusions, pane, view); }
void PaneDragController::unregisterExclusion(QObject* view, const QUuid& pane)
{
    removeRegion(m_exclusions, pane, view);
}
void PaneDragController::registerWorkspace(QObject* view, const QString& workspaceID)
{
    addRegion(m_workspaceRegions, workspaceID, view);
}
void PaneDragController::unregisterWorkspace(QObject* view, const QString& workspaceID)
{
    removeRegion(m_workspaceRegions, workspaceID, view);
}

void PaneDragController::registerSidebar(QObject* view)
{
    if (!view)
        return;
    // The sidebar has a flat list rather than a map entry, so the pruning and duplicate check of
    // addRegion are repeated here.
    prune(m_sidebarRegions);
    if (!m_sidebarRegions.contains(view))
        m_sidebarRegions.append(view);
}

void PaneDragController::unregisterSidebar(QObject* view)
{
    m_sidebarRegions.removeIf(
        [view](const QPointer<QObject>& region) { return region.isNull() || region.data() == view; });
}

namespace {
// Skips dead entries instead of pruning them, which lets the const counters use it.
qsizetype liveCount(const Regions& regions)
{
    return std::count_if(regions.begin(), regions.end(), [](const QPointer<QObject>& v) { return !v.isNull(); });
}
} // namespace

qsizetype PaneDragController::headerRegionCount(const QUuid& pane) const
{
    // An unknown pane yields an empty list and so 0. The count can also be 0 while the key still
    // exists, when its views died without being unregistered.
    return liveCount(m_headerRegions.value(pane));
}
qsizetype PaneDragController::exclusionCount(const QUuid& pane) const { return liveCount(m_exclusions.value(pane)); }
qsizetype PaneDragController::workspaceRegionCount(const QString& workspaceID) const
{
    return liveCount(m_workspaceRegions.value(workspaceID));
}
qsizetype PaneDragController::sidebarRegionCount() const { return liveCount(m_sidebarRegions); }

} // namespace qv
