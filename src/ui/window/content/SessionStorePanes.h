/*
 * Adapts the session store to the pane interface that the window works with, keeping no state but
 * a reference to that store.
 */
#pragma once

#include "ui/window/content/PaneStoreInterface.h"

namespace qv {

// A forward declaration is enough because only a reference is held here; the .cpp includes the
// full type.
class SessionStore;

// The window's pane operations on the store of live pane sessions. Operations on a session
// the store no longer holds change nothing.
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
    std::optional<CodePane> terminalPane(const QUuid& id) const override;
    std::optional<CodePane> threadPane(const QUuid& id) const override;
    std::optional<PaneTab> activeTab(const QString& workspaceID) const override;
    void regridTab(const QUuid& tabID) override;
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override;

private:
    // Not owned, so the store must outlive this object. Constness does not pass through a
    // reference, which is why the const lookups can still obtain mutable session pointers from it.
    SessionStore& m_store;
};

} // namespace qv
