#include "session/persistence/SessionSnapshotCapture.h"

#include "panes/store/SessionStore.h"

namespace qv {

namespace {

// A restored pane gives back the record it came from; a pane opened this run its own fields.
template <class Record, class Session, class Build>
Record recordOf(const Session& session, Build build)
{
    if (const auto& restored = session.restoredRecord())
        return *restored;
    return build();
}

} // namespace

SessionPaneNode capturedNode(const PaneNode& node)
{
    if (node.isLeaf())
        return SessionPaneNode::leaf(node.id(), node.sessionID());
    QList<SessionPaneNode> children;
    children.reserve(node.children().size());
    for (const PaneNode& child : node.children())
        children << capturedNode(child);
    return SessionPaneNode::split(node.id(), node.axis(), std::move(children), node.sizes());
}

AppSessionSnapshot captureSnapshot(const SessionStore& store, const QDateTime& now)
{
    AppSessionSnapshot snapshot;
    snapshot.schemaVersion = AppSessionSnapshot::currentSchemaVersion;
    snapshot.savedAt = now;
    const TabLedger& ledger = store.ledger();
    snapshot.tabs.reserve(ledger.tabs().size());
    for (const PaneTab& tab : ledger.tabs())
        snapshot.tabs << SessionTabSnapshot{tab.id(), tab.workspaceID(), capturedNode(tab.root()),
                                            tab.focusedSessionID(), tab.customTitle()};
    for (auto it = ledger.activeTabByWorkspace().cbegin(); it != ledger.activeTabByWorkspace().cend(); ++it)
        snapshot.activeTabByWorkspace.insert(it.key(), it.value());

    snapshot.panes.reserve(store.sessions().size() + store.browsers().size() + store.threads().size()
                           + store.simulators().size() + store.filesPanes().size());
    for (const LiveTerminal* terminal : store.sessions()) {
        TerminalPaneSnapshot pane;
        pane.id = terminal->id();
        pane.workspaceID = terminal->workspaceID();
        pane.agent = terminal->agent();
        pane.currentDirectory = terminal->currentDirectory();
        pane.continuity = terminal->continuity();
        pane.customTitle = terminal->customTitle();
        pane.profileID = terminal->profileID();
        pane.ordinal = terminal->ordinal();
        snapshot.panes << pane;
    }
    for (const BrowserSession* browser : store.browsers()) {
        // The page the pane is on now, with what was read of its record and not known here.
        BrowserPaneSnapshot pane{browser->id(), browser->workspaceID(), std::nullopt, {}};
        if (const auto& restored = browser->restoredRecord())
            pane.storedPayload = restored->storedPayload;
        if (const std::optional<QUrl> url = browser->currentURL(); url && !url->isEmpty())
            pane.url = url->toString(QUrl::FullyEncoded);
        snapshot.panes << pane;
    }
    for (const ThreadSession* thread : store.threads())
        snapshot.panes << thread->snapshot();
    for (const SimulatorSession* simulator : store.simulators()) {
        snapshot.panes << recordOf<SimulatorPaneSnapshot>(*simulator, [&] {
            return SimulatorPaneSnapshot{simulator->id(), simulator->workspaceID(), simulator->preferredDeviceUDID(), {}};
        });
    }
    for (const FilesSession* files : store.filesPanes())
        snapshot.panes << files->snapshot();
    return snapshot;
}

} // namespace qv
