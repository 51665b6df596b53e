#pragma once

#include "ui/window/content/PaneStoreInterface.h"

namespace qv {

class SessionStore;

// The window's pane operations on the store of live pane sessions: the tab ledger's edits,
// clearing the hand-off draft and the pane-opened event go to the store itself. The store
// has no openers of terminal panes yet, so opening one gives none and the terminal-only
// operations change nothing until they exist.
class SessionStorePanes final : public PaneStoreInterface {
public:
    explicit SessionStorePanes(SessionStore& store) : m_store(store) {}

    std::optional<TerminalPaneSummary> openTerminal(CodingAgent agent, const Workspace& workspace,
                                                    const std::optional<QString>& prompt) override;
    void openWebSurface(const QUuid& session, const Workspace& workspace) override;
    void setProfileID(const QUuid& session, const QUuid& profile) override;
    void setCustomTitle(const QUuid& session, const QString& title) override;
    void addTab(const QString& workspacePath, const QUuid& session) override;
    void insertSession(const QString& workspacePath, SplitAxis axis, const QUuid& session) override;
    void focus(const QUuid& session) override;
    void clearHandoffDraft() override;
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override;

private:
    SessionStore& m_store;
};

} // namespace qv
