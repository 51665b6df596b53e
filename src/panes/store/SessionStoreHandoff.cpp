#include "panes/store/PaneAnalytics.h"
#include "panes/store/SessionStore.h"

#include "chat/ChatEngineProfile.h"

namespace qv {

void SessionStore::performHandoff(const QString& packet, const HandoffDraft& draft, CodingAgent destination,
                                  const Workspace& workspace)
{
    // New panes open beside the focused pane of the active tab: focusing the source first
    // puts the destination next to it. A source closed meanwhile changes nothing here.
    mutateLedger([&](TabLedger& ledger) { ledger.focus(draft.sourcePaneID); });

    if (ChatEngineProfile::forAgent(destination)) {
        ThreadSession* thread = openThread(SplitAxis::vertical, workspace, destination);
        thread->sendText(packet);
        return;
    }

    const QString title = QStringLiteral("Handoff from ") + draft.source.displayName();
    LiveTerminal* terminal = openTerminal(destination, workspace, packet, title);
    if (!terminal)
        return;
    place(workspace, SplitAxis::vertical, terminal->id());
    openWebSurface(*terminal, workspace);
    trackPaneOpened(PaneKind::terminal, destination);
}

} // namespace qv
