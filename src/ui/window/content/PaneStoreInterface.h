#pragma once

#include "app/workspaces/CodingAgent.h"
#include "app/workspaces/Workspace.h"
#include "panes/PaneKind.h"
#include "panes/PaneTab.h"
#include "panes/SplitAxis.h"
#include "ui/window/content/TerminalPaneSummary.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// What the window needs of the store of live pane sessions: opening a terminal pane,
// naming it and binding it to an agent, placing it in the tab ledger, and clearing the
// hand-off draft when an overlay closes. Main thread.
class PaneStoreInterface {
public:
    // A live code pane as notifications name it: its agent tool, its published title and
    // the workspace it was opened in.
    struct CodePane {
        CodingAgent agent = CodingAgent::shell;
        QString title;
        QString workspaceID;
    };

    virtual ~PaneStoreInterface() = default;

    // Starts the agent tool (or a shell) in the workspace's folder, with the prompt as its
    // first input, and appends the session to the store's list. It is in no tab yet. None
    // when no pane could be made.
    virtual std::optional<TerminalPaneSummary> openTerminal(CodingAgent agent, const Workspace& workspace,
                                                            const std::optional<QString>& prompt) = 0;
    // A browser pane beside the session for tools that serve a local page; nothing otherwise.
    virtual void openWebSurface(const QUuid& session, const Workspace& workspace) = 0;
    virtual void setProfileID(const QUuid& session, const QUuid& profile) = 0;
    // Trimmed; an empty title clears the pane's custom title.
    virtual void setCustomTitle(const QUuid& session, const QString& title) = 0;

    // The tab ledger's operations, on the store's published ledger.
    virtual void addTab(const QString& workspacePath, const QUuid& session) = 0;
    virtual void insertSession(const QString& workspacePath, SplitAxis axis, const QUuid& session) = 0;
    virtual void focus(const QUuid& session) = 0;

    virtual void clearHandoffDraft() = 0;

    // Lookups for notification routing; none for a pane the store no longer holds. A store
    // without live panes knows none of them.
    virtual std::optional<CodePane> terminalPane(const QUuid&) const { return std::nullopt; }
    virtual std::optional<CodePane> threadPane(const QUuid&) const { return std::nullopt; }
    virtual std::optional<PaneTab> activeTab(const QString&) const { return std::nullopt; }
    // Rebuilds the tab's tree as the default grid of its panes.
    virtual void regridTab(const QUuid&) {}
    // The "pane_opened" analytics event.
    virtual void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) = 0;
};

} // namespace qv
