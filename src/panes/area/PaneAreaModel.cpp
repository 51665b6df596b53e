#include "PaneAreaModel.h"

#include "PaneAreaStore.h"
#include "SessionStorePaneArea.h"

#include "panes/store/SessionStore.h"

#include "telemetry/ModeSwitchTrace.h"
#include "telemetry/Perf.h"
#include "terminal/agents/AgentAvailability.h"

namespace qv {

PaneAreaModel::PaneAreaModel(QObject* parent)
    : TerminalPaneArea(parent), m_menu(new NewPaneMenuHandle(this)), m_launcher(new EmptyPaneLauncher(this))
{
    m_launcher->setAvailability(nullptr);
    refreshMenu();
    // The view re-evaluates what it shows whenever one of these changes.
    const auto evaluated = [] { Perf::bodyEval("TerminalPaneView"); };
    connect(this, &TerminalPaneArea::hasTabsChanged, this, evaluated);
    connect(this, &PaneAreaModel::workspaceChanged, this, evaluated);
    connect(this, &TerminalPaneArea::commandsLiveChanged, this, evaluated);
}

void PaneAreaModel::appear()
{
    ModeSwitchTrace::markPhase(u"TerminalPaneView.appear");
    Perf::bodyEval("TerminalPaneView");
}

void PaneAreaModel::setWorkspaceValue(const Workspace& workspace)
{
    setWorkspace(workspace);
    refreshMenu();
    emit workspaceChanged();
}

void PaneAreaModel::setStoreObject(QObject* store)
{
    if (m_storeObject == store)
        return;
    m_storeObject = store;
    PaneAreaStore* areaStore = dynamic_cast<PaneAreaStore*>(store);
    // The window's store is reached through an adapter that lives as long as this model
    // holds that store.
    setStore(nullptr);
    delete m_adapter;
    m_adapter = nullptr;
    if (!areaStore)
        if (auto* sessions = qobject_cast<SessionStore*>(store))
            areaStore = m_adapter = new SessionStorePaneArea(*sessions, nullptr, this);
    setStore(areaStore);
    refreshMenu();
    emit storeObjectChanged();
}

QObject* PaneAreaModel::availabilityObject() const
{
    return &m_launcher->availability();
}

void PaneAreaModel::setAvailabilityObject(QObject* availability)
{
    m_launcher->setAvailability(qobject_cast<AgentAvailability*>(availability));
    emit availabilityChanged();
}

void PaneAreaModel::setHasConfigure(bool hasConfigure)
{
    if (m_hasConfigure == hasConfigure)
        return;
    m_hasConfigure = hasConfigure;
    refreshCanvasServices();
    emit hasConfigureChanged();
}

void PaneAreaModel::attachCanvas(PaneCanvasModel* canvas)
{
    if (m_canvas == canvas)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_canvasConnections))
        disconnect(c);
    m_canvasConnections.clear();
    if (m_canvas) {
        m_canvas->setLayoutBox(nullptr);
        m_canvas->setNewPaneServices(nullptr, {});
        m_canvas->setCloseRequest({});
    }
    m_canvas = canvas;
    if (!canvas)
        return;
    canvas->setFullscreenPaneID(fullscreenPaneID());
    canvas->setLayoutBox(&layoutBox());
    canvas->setCloseRequest([this](const QUuid& paneID) { closePaneShortcut()->requestCloseOf(paneID); });
    refreshCanvasServices();
    // Both ends compare before they announce, so the echo of a change stops at once.
    m_canvasConnections << connect(this, &TerminalPaneArea::fullscreenPaneIDChanged, canvas,
                                   [this, canvas] { canvas->setFullscreenPaneID(fullscreenPaneID()); });
    m_canvasConnections << connect(canvas, &PaneCanvasModel::fullscreenPaneIDChanged, this,
                                   [this, canvas] { setFullscreenPaneID(canvas->fullscreenPaneID()); });
    // The canvas goes before this area when its view is torn down first.
    m_canvasConnections << connect(canvas, &QObject::destroyed, this, [this] {
        for (const QMetaObject::Connection& c : std::as_const(m_canvasConnections))
            disconnect(c);
        m_canvasConnections.clear();
    });
}

void PaneAreaModel::refreshCanvasServices()
{
    if (!m_canvas)
        return;
    std::function<void()> configure;
    if (m_hasConfigure)
        configure = [this] { emit configureRequested(); };
    m_canvas->setNewPaneServices(store(), std::move(configure));
}

void PaneAreaModel::refreshMenu()
{
    m_menu->setMenu(newPaneMenu());
    m_launcher->setMenu(newPaneMenu());
    refreshCanvasServices();
}

} // namespace qv
