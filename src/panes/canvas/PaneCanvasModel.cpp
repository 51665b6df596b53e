#include "PaneCanvasModel.h"

#include "panes/PaneDragController.h"
#include "panes/PaneDragEventTap.h"
#include "panes/PaneKind.h"
#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"
#include "terminal/session/TerminalSession.h"
#include "ui/kit/AssignIfChanged.h"

namespace qv {

namespace {

TerminalSession* terminalOf(LiveTerminal* live)
{
    return live ? qobject_cast<TerminalSession*>(live->sessionObject()) : nullptr;
}

QVariantMap frameRow(const PaneRect& frame)
{
    return {{QStringLiteral("x"), frame.x},
            {QStringLiteral("y"), frame.y},
            {QStringLiteral("width"), frame.width},
            {QStringLiteral("height"), frame.height}};
}

} // namespace

PaneCanvasModel::PaneCanvasModel(QObject* parent)
    : QObject(parent), m_ownBox(std::make_unique<LayoutBox>()), m_box(m_ownBox.get()),
      m_cells(new KeyedRowsModel({"key", "kind", "session", "title", "isVisible", "isFocused", "isFullscreen", "x", "y",
                                  "width", "height"},
                                 this)),
      m_dividers(new KeyedRowsModel({"key", "axis", "x", "y", "width", "height"}, this))
{
}

PaneCanvasModel::~PaneCanvasModel() = default;

QObject* PaneCanvasModel::storeObject() const
{
    return m_store.data();
}

void PaneCanvasModel::setStoreObject(QObject* store)
{
    setStore(qobject_cast<SessionStore*>(store));
}

void PaneCanvasModel::setStore(SessionStore* store)
{
    if (m_store == store)
        return;
    m_store = store;
    watchStore();
    emit inputsChanged();
    evaluate();
}

void PaneCanvasModel::watchStore()
{
    for (const auto& c : std::as_const(m_storeConnections))
        disconnect(c);
    m_storeConnections.clear();
    if (!m_store)
        return;
    for (auto signal : {&SessionStore::ledgerChanged, &SessionStore::sessionsChanged, &SessionStore::browsersChanged,
                        &SessionStore::threadsChanged, &SessionStore::simulatorsChanged,
                        &SessionStore::filesPanesChanged, &SessionStore::canvasesChanged})
        m_storeConnections << connect(m_store, signal, this, &PaneCanvasModel::evaluate);
}

void PaneCanvasModel::setWorkspace(const Workspace& workspace)
{
    if (!assignIfChanged(m_workspace, workspace))
        return;
    emit inputsChanged();
    evaluate();
}

void PaneCanvasModel::setWorkspaceVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit inputsChanged();
    evaluate();
    if (!m_onScreen)
        return;
    if (visible) {
        appear();
    } else {
        if (m_tap)
            m_tap->unwire();
        abandonDrag();
        if (m_drag)
            m_drag->setLayout(std::nullopt);
    }
}

QString PaneCanvasModel::fullscreenPaneIDText() const
{
    return m_fullscreen ? m_fullscreen->toString(QUuid::WithoutBraces) : QString();
}

void PaneCanvasModel::setFullscreenPaneIDText(const QString& id)
{
    const QUuid uuid(id);
    setFullscreenPaneID(uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid));
}

void PaneCanvasModel::setFullscreenPaneID(const std::optional<QUuid>& id)
{
    if (m_fullscreen == id)
        return;
    m_fullscreen = id;
    emit fullscreenPaneIDChanged();
    // A drag in progress ends with the pane that was fullscreen.
    abandonDrag();
    m_syncedDragLayout.reset();
    evaluate();
}

void PaneCanvasModel::setCanvasWidth(qreal width)
{
    if (!assignIfChanged(m_width, width))
        return;
    emit inputsChanged();
    evaluate();
}

void PaneCanvasModel::setCanvasHeight(qreal height)
{
    if (!assignIfChanged(m_height, height))
        return;
    emit inputsChanged();
    evaluate();
}

void PaneCanvasModel::setDrag(PaneDragController* drag)
{
    if (m_drag == drag)
        return;
    m_drag = drag;
    m_syncedDragLayout.reset();
    emit inputsChanged();
    if (m_onScreen)
        appear();
}

void PaneCanvasModel::setTap(PaneDragEventTap* tap)
{
    if (m_tap == tap)
        return;
    if (m_tap)
        m_tap->unwire();
    m_tap = tap;
    emit inputsChanged();
    if (m_onScreen && m_visible)
        wireTap();
}

void PaneCanvasModel::setLayoutBox(LayoutBox* box)
{
    m_box = box ? box : m_ownBox.get();
    evaluate();
}

void PaneCanvasModel::setNewPaneServices(NewPaneOpeners* openers, std::function<void()> onConfigure)
{
    m_openers = openers;
    m_onConfigure = std::move(onConfigure);
    emit newPaneServicesChanged();
}

std::optional<QUuid> PaneCanvasModel::activeTabID() const
{
    return m_tabID;
}

PanePlacement PaneCanvasModel::placement(const QUuid& paneID) const
{
    return m_placements.value(paneID);
}

void PaneCanvasModel::evaluate()
{
    std::optional<PaneTab> tab;
    if (m_store)
        tab = m_store->ledger().activeTab(m_workspace.id());
    m_tabID = tab ? std::optional<QUuid>(tab->id()) : std::nullopt;
    const PaneRect bounds{0, 0, std::max<qreal>(0, m_width), std::max<qreal>(0, m_height)};
    const PaneCanvasEvaluation canvas(*m_box, tab, bounds, m_visible, m_fullscreen);
    m_layout = canvas.layout();

    QList<QVariantMap> cells;
    QHash<QUuid, PanePlacement> placements;
    const auto add = [&](const PaneOccupant& pane, QObject* session) {
        const PanePlacement placed = canvas.placement(pane.id());
        placements.insert(pane.id(), placed);
        QVariantMap row = frameRow(placed.frame);
        row.insert(QStringLiteral("key"), pane.id().toString(QUuid::WithoutBraces));
        row.insert(QStringLiteral("kind"), rawValue(pane.kind()));
        row.insert(QStringLiteral("session"), QVariant::fromValue(session));
        row.insert(QStringLiteral("title"), pane.dragGhost().title);
        row.insert(QStringLiteral("isVisible"), placed.isVisible);
        row.insert(QStringLiteral("isFocused"), placed.isFocused);
        row.insert(QStringLiteral("isFullscreen"), placed.isFullscreen);
        cells << row;
    };
    if (m_store) {
        for (LiveTerminal* t : m_store->terminalSessions(m_workspace))
            add(*t, t->sessionObject());
        for (auto* s : m_store->browserSessions(m_workspace))
            add(*s, s);
        for (auto* s : m_store->threadSessions(m_workspace))
            add(*s, s);
        for (auto* s : m_store->simulatorSessions(m_workspace))
            add(*s, s);
        for (auto* s : m_store->filesSessions(m_workspace))
            add(*s, s);
        for (auto* s : m_store->canvasSessions(m_workspace))
            add(*s, s);
    }
    m_placements = placements;
    const QList<QUuid> live = placements.keys();
    m_box->keepFramesOf(QSet<QUuid>(live.begin(), live.end()));

    QList<QVariantMap> dividers;
    m_dividerByID.clear();
    if (canvas.showsDividers() && tab) {
        for (const PaneLayout::Divider& d : m_layout->dividers()) {
            QVariantMap row = frameRow(d.frame);
            row.insert(QStringLiteral("key"), d.identity());
            row.insert(QStringLiteral("axis"), rawValue(d.axis));
            dividers << row;
            m_dividerByID.insert(d.identity(), d);
        }
    }
    m_cells->setRows(cells);
    m_dividers->setRows(dividers);
    m_showsOverlay = canvas.showsDividers();
    syncDragLayout(m_layout);
    emit evaluated();
}

void PaneCanvasModel::syncDragLayout(const std::optional<PaneLayout>& layout)
{
    m_box->layout = layout;
    const std::optional<PaneLayout> dragLayout = (m_visible && !m_fullscreen) ? layout : std::nullopt;
    // Only a change of the layout the controller sees reaches it.
    if (m_syncedDragLayout && *m_syncedDragLayout == dragLayout)
        return;
    m_syncedDragLayout = dragLayout;
    if (!m_drag)
        return;
    if (const auto& source = m_drag->source(); source && (!dragLayout || !dragLayout->frame(*source)))
        m_drag->abandon();
    m_drag->setLayout(dragLayout);
}

void PaneCanvasModel::installDragCallbacks()
{
    if (!m_drag)
        return;
    QPointer<PaneCanvasModel> self(this);
    m_drag->setOnSwap([self](const QUuid& a, const QUuid& b) {
        if (self)
            self->swapPanes(a, b);
    });
    m_drag->setCanCreateTab([self](const QUuid& pane, const QString& workspace) {
        return self && self->canCreateTab(pane, workspace);
    });
    m_drag->setOnCreateTab([self](const QUuid& pane, const QString& workspace) {
        if (self)
            self->createTab(pane, workspace);
    });
}

void PaneCanvasModel::wireTap()
{
    if (!m_tap)
        return;
    QPointer<PaneCanvasModel> self(this);
    m_tap->wire(
        m_drag,
        [self](const QUuid& pane) { return self ? self->ghost(pane) : std::nullopt; },
        [self](const QUuid& pane) {
            if (self)
                self->headerTapped(pane);
        });
}

void PaneCanvasModel::abandonDrag()
{
    if (m_drag)
        m_drag->abandon();
}

void PaneCanvasModel::appear()
{
    m_onScreen = true;
    installDragCallbacks();
    m_syncedDragLayout.reset();
    syncDragLayout(m_layout);
    if (m_visible)
        wireTap();
}

void PaneCanvasModel::disappear()
{
    m_onScreen = false;
    if (m_tap)
        m_tap->unwire();
    abandonDrag();
}

void PaneCanvasModel::focusPane(const QString& paneID)
{
    const QUuid id(paneID);
    if (!m_store || id.isNull())
        return;
    m_store->mutateLedger([&](TabLedger& ledger) { ledger.focus(id); });
    // Only a terminal on screen takes the keyboard.
    if (TerminalSession* session = terminalOf(m_store->terminalSession(id)))
        if (PerformanceTerminalView* view = session->terminalView(); view && view->isVisible() && view->window())
            view->forceActiveFocus(Qt::MouseFocusReason);
}

void PaneCanvasModel::toggleFullscreen(const QString& paneID)
{
    const QUuid id(paneID);
    if (m_store)
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.focus(id); });
    setFullscreenPaneID(m_fullscreen == id ? std::nullopt : std::optional<QUuid>(id));
}

void PaneCanvasModel::splitPane(const QString& paneID, int axis)
{
    const QUuid id(paneID);
    setFullscreenPaneID(std::nullopt);
    if (!m_store)
        return;
    m_store->mutateLedger([&](TabLedger& ledger) { ledger.focus(id); });
    LiveTerminal* shell = m_store->openTerminal(CodingAgent::shell, m_workspace);
    if (!shell)
        return;
    const QUuid shellID = shell->id();
    const SplitAxis along = axis == int(SplitAxis::horizontal) ? SplitAxis::horizontal : SplitAxis::vertical;
    m_store->mutateLedger([&](TabLedger& ledger) { ledger.insertSession(m_workspace.id(), along, shellID); });
    m_store->openWebSurface(*shell, m_workspace);
    trackPaneOpened(PaneKind::terminal, CodingAgent::shell);
}

void PaneCanvasModel::closePane(const QString& paneID)
{
    const QUuid id(paneID);
    if (m_closeRequest) {
        m_closeRequest(id);
        return;
    }
    if (!m_store)
        return;
    if (m_store->requestClose(id).outcome() == PaneCloseOutcome::Case::closed && m_fullscreen == id)
        setFullscreenPaneID(std::nullopt);
}

void PaneCanvasModel::dragDivider(const QString& dividerID, QPointF location)
{
    if (!m_store || !m_tabID)
        return;
    const auto divider = m_dividerByID.constFind(dividerID);
    if (divider == m_dividerByID.cend())
        return;
    const PaneLayout::Divider d = *divider;
    const QUuid tabID = *m_tabID;
    if (const auto root = PaneCanvasEvaluation::draggedRoot(m_store->ledger(), tabID, d, location))
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.setRoot(tabID, *root); });
}

void PaneCanvasModel::setDividerDragging(bool dragging)
{
    if (!m_store)
        return;
    for (LiveTerminal* live : m_store->terminalSessions(m_workspace))
        if (TerminalSession* session = terminalOf(live); session && session->terminalView())
            session->terminalView()->setResizeCoalescing(dragging);
}

void PaneCanvasModel::swapPanes(const QUuid& a, const QUuid& b)
{
    if (m_store)
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.swapPanes(a, b); });
}

bool PaneCanvasModel::canCreateTab(const QUuid& paneID, const QString& workspaceID) const
{
    return m_store && workspaceID == m_workspace.id() && m_store->canMoveToNewTab(paneID, m_workspace);
}

void PaneCanvasModel::createTab(const QUuid& paneID, const QString& workspaceID)
{
    if (m_store && workspaceID == m_workspace.id())
        m_store->moveToNewTab(paneID, m_workspace);
}

std::optional<PaneDragGhost> PaneCanvasModel::ghost(const QUuid& paneID) const
{
    if (!m_store)
        return std::nullopt;
    const SessionStore::LivePanes panes = m_store->occupantsByID();
    if (PaneOccupant* pane = panes.pane(paneID))
        return pane->dragGhost();
    return std::nullopt;
}

void PaneCanvasModel::headerTapped(const QUuid& paneID)
{
    if (m_store)
        m_store->mutateLedger([&](TabLedger& ledger) { ledger.focus(paneID); });
}

} // namespace qv
