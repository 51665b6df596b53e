// Closing one pane (asking first when it holds unsaved documents) and tearing everything
// down when the window goes away or the application quits.

#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"

#include "terminal/ProcessGroupEscalations.h"
#include "terminal/TerminalProcessSupervisor.h"

namespace qv {

void SessionStore::closePane(const QUuid& paneID)
{
    const PaneOccupant* pane = occupantsByID().pane(paneID);
    if (!pane)
        return;
    trackPaneClosed(pane->kind());
    cancelWebSurfaceWait(paneID);
    removeSessions([&](const PaneOccupant& occupant) { return occupant.id() == paneID; });
    mutateLedger([&](TabLedger& ledger) { ledger.removeSession(paneID); });
}

PaneCloseOutcome SessionStore::requestClose(const QUuid& paneID)
{
    const PaneOccupant* pane = occupantsByID().pane(paneID);
    if (!pane)
        return PaneCloseOutcome::unavailable();
    if (std::optional<PaneCloseRequest> request = PaneCloseRequest::forOccupant(*pane))
        return PaneCloseOutcome::confirmation(std::move(*request));
    closePane(paneID);
    return PaneCloseOutcome::closed(paneID);
}

PaneCloseOutcome SessionStore::confirmClose(const PaneCloseRequest& request)
{
    const PaneOccupant* pane = occupantsByID().pane(request.id);
    if (!pane || pane->kind() != request.kind)
        return PaneCloseOutcome::unavailable();
    const std::optional<PaneCloseRequest> fresh = PaneCloseRequest::forOccupant(*pane);
    // The user confirmed dropping exactly these documents; anything else asks again.
    if (fresh && *fresh != request)
        return PaneCloseOutcome::confirmation(*fresh);
    closePane(request.id);
    return PaneCloseOutcome::closed(request.id);
}

void SessionStore::closeAll(bool immediate)
{
    // The window is ending: no companion browser is loaded any more.
    const QList<QUuid> waiting = m_webSurfaceWaits.keys();
    for (const QUuid& terminalID : waiting)
        cancelWebSurfaceWait(terminalID);

    // Every group is signalled first and on the normal grace; at quit the shared grace then
    // ends them all together, so each agent tool gets the same moment to write its
    // transcript and nothing outlives the process.
    const TerminalProcessSupervisor::StopBatch batch;
    for (LiveTerminal* terminal : std::as_const(m_sessions))
        tearDown(terminal);
    for (BrowserSession* browser : std::as_const(m_browsers))
        tearDown(browser);
    for (ThreadSession* thread : std::as_const(m_threads))
        tearDown(thread);
    for (SimulatorSession* simulator : std::as_const(m_simulators))
        tearDown(simulator);
    for (FilesSession* files : std::as_const(m_filesPanes))
        tearDown(files);
    for (CanvasSession* canvas : std::as_const(m_canvases))
        tearDown(canvas);
    const QHash<QString, QList<LiveTerminal*>> pools = std::exchange(m_prewarmedShells, {});
    m_activePrewarmWorkspaceID.reset();
    for (const QList<LiveTerminal*>& pool : pools)
        for (LiveTerminal* shell : pool) {
            tearDown(shell);
            dispose(shell);
        }

    // From here the quit hook settles by itself again (this store signals nothing more);
    // at quit this store settles now, everything recorded at once.
    if (std::exchange(m_holdsQuitSettle, false))
        ProcessGroupEscalations::shared().releaseQuitSettle();
    if (!immediate)
        return;
    if (m_settleStoppedProcesses)
        m_settleStoppedProcesses();
    else
        ProcessGroupEscalations::shared().settle();
}

} // namespace qv
