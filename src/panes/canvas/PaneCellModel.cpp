/*
 * Keeps a pane's drag state and its two menus in step with its surroundings. A change of store,
 * workspace, fullscreen state or session emits a signal, and the constructor's wiring leads it to
 * refreshMenus, which pushes newly built menus into the overflow and new-pane handles. Subclasses
 * supply paneID and buildMenu and pass their session's connections to watchSession. Menu handlers
 * hold a QPointer to the model, so one that runs after the cell is gone does nothing.
 */
#include "PaneCellModel.h"

#include "ui/kit/AssignIfChanged.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/KeyChords.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

PaneCellModel::PaneCellModel(QObject* parent)
    : QObject(parent), m_overflow(new PaneMenuSpec(this)), m_newPane(new NewPaneMenuHandle(this))
{
    // Another pane may share a tab where the last one was alone.
    connect(this, &PaneCellModel::sessionChanged, this, &PaneCellModel::canDragChanged);
    // Only connections are made here: refreshMenus calls the pure virtual paneID, which has no
    // implementation until the subclass is constructed. A session change reaches the menus through
    // canDragChanged.
    for (auto signal : {&PaneCellModel::storeChanged, &PaneCellModel::workspaceChanged,
                        &PaneCellModel::fullscreenChanged, &PaneCellModel::canDragChanged})
        connect(this, signal, this, &PaneCellModel::refreshMenus);
}

QObject* PaneCellModel::storeObject() const
{
    return m_store.data();
}

// An object of another type casts to null and so clears the store.
void PaneCellModel::setStoreObject(QObject* store)
{
    setStore(qobject_cast<SessionStore*>(store));
}

void PaneCellModel::setStore(SessionStore* store)
{
    if (m_store == store)
        return;
    // Without this the cell would go on reacting to the ledger of a store it has left.
    disconnect(m_storeConnection);
    m_store = store;
    if (store)
        m_storeConnection = connect(store, &SessionStore::ledgerChanged, this, &PaneCellModel::ledgerDidChange);
    emit storeChanged();
    emit canDragChanged();
}

void PaneCellModel::setWorkspace(const Workspace& workspace)
{
    if (assignIfChanged(m_workspace, workspace))
        emit workspaceChanged();
}

void PaneCellModel::setFullscreen(bool fullscreen)
{
    if (!assignIfChanged(m_fullscreen, fullscreen))
        return;
    emit fullscreenChanged();
    emit canDragChanged();
}

void PaneCellModel::setTheme(ThemePalette* theme)
{
    if (assignIfChanged(m_theme, theme))
        emit themeChanged();
}

void PaneCellModel::setCanvas(PaneCanvasModel* canvas)
{
    if (m_canvas == canvas)
        return;
    disconnect(m_canvasConnection);
    m_canvas = canvas;
    // Runs once below and again on each newPaneServicesChanged. It reads m_canvas when it runs, so
    // it takes the services the canvas has at that moment.
    const auto take = [this] {
        if (m_canvas)
            setNewPaneServices(m_canvas->openers(), m_canvas->onConfigure());
    };
    if (canvas)
        m_canvasConnection = connect(canvas, &PaneCanvasModel::newPaneServicesChanged, this, take);
    take();
    emit canvasChanged();
}

void PaneCellModel::setNewPaneServices(NewPaneOpeners* openers, std::function<void()> onConfigure)
{
    m_openers = openers;
    m_onConfigure = std::move(onConfigure);
    // A std::function can't be compared with another, so the menus are rebuilt on every call.
    refreshMenus();
}

QString PaneCellModel::paneIDText() const
{
    const std::optional<QUuid> id = paneID();
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

bool PaneCellModel::isInSplit() const
{
    const std::optional<QUuid> id = paneID();
    return m_store && id && m_store->isPaneInSplit(*id);
}

bool PaneCellModel::canDrag() const
{
    return !m_fullscreen && isInSplit();
}

ContextMenuSpec PaneCellModel::paneMenu()
{
    return paneID() ? buildMenu() : ContextMenuSpec{};
}

void PaneCellModel::refreshMenus()
{
    // Recorded along with the menus, because ledgerDidChange compares against it to tell whether
    // they are out of date.
    m_inSplit = isInSplit();
    m_overflow->setSpec(paneMenu());
    NewPaneMenu menu;
    menu.workspace = m_workspace;
    menu.openers = m_openers;
    if (const std::optional<QUuid> id = paneID())
        menu.anchorPaneID = *id;
    menu.onConfigure = m_onConfigure;
    // Opening a pane from a fullscreen pane leaves fullscreen first.
    if (m_fullscreen) {
        // The hook is set only in a menu built while fullscreen. Leaving fullscreen rebuilds the
        // menu without it; otherwise the next new pane would toggle fullscreen back on.
        QPointer<PaneCellModel> self(this);
        menu.onBeforeCreate = [self] {
            if (self)
                emit self->toggleFullscreenRequested();
        };
    }
    m_newPane->setMenu(std::move(menu));
}

void PaneCellModel::watchSession(QList<QMetaObject::Connection> connections)
{
    // Cutting by handle also ends links whose receiver is another object, such as a subclass's
    // composer.
    for (const auto& c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections = std::move(connections);
}

// Emitting canDragChanged runs refreshMenus, which updates m_inSplit. When a tab drops from two
// panes to one, true meets false and the signal goes out once; later changes that leave the pane
// alone stay quiet. It goes out in fullscreen too, where canDrag stays false but the swap rows
// still change.
void PaneCellModel::ledgerDidChange()
{
    // Every pane hears every change of the ledger; only whether this pane shares its tab
    // reaches it: its drag and its menu's swaps.
    if (isInSplit() != m_inSplit)
        emit canDragChanged();
}

QList<ContextMenuItem> PaneCellModel::splitRows()
{
    QPointer<PaneCellModel> self(this);
    return ContextMenuItem::splitItems([self](SplitAxis axis) {
        if (self)
            emit self->splitRequested(int(axis));
    });
}

QList<ContextMenuItem> PaneCellModel::swapRows()
{
    QPointer<PaneCellModel> self(this);
    const auto swap = [self](int offset) {
        if (self)
            self->swapWithNeighbor(offset);
    };
    return ContextMenuItem::swapItems(isInSplit(), [swap] { swap(-1); }, [swap] { swap(+1); });
}

QList<ContextMenuItem> PaneCellModel::closeRows()
{
    QPointer<PaneCellModel> self(this);
    ContextMenuItem close = ContextMenuItem::make("Close Pane", "xmark", KeyChordID::closePane, [self] {
        if (self)
            emit self->closeRequested();
    });
    close.role = ContextMenuItem::Role::destructive;
    return {close};
}

void PaneCellModel::swapWithNeighbor(int offset)
{
    const std::optional<QUuid> id = paneID();
    if (!m_store || !id)
        return;
    // The lambda borrows id and offset by reference, so it relies on mutateLedger running it
    // before returning.
    m_store->mutateLedger([&](TabLedger& ledger) { ledger.swapWithNeighbor(*id, offset); });
}

void PaneCellModel::showContextMenu(QPointF windowPoint, QQuickWindow* window, QQuickItem* source)
{
    if (!paneID() || !window)
        return;
    ContextMenuPresenter::shared().present(paneMenu(), window, m_theme, {}, windowPoint, source);
}

} // namespace qv
