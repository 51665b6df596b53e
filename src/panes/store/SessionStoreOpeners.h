#pragma once

#include "SessionStore.h"
#include "panes/NewPaneOpeners.h"

#include <QPointer>

namespace qv {

class Preferences;

// The new-pane menus' view of the store of live pane sessions. Holds the store weakly, so a
// menu that outlives it opens nothing.
class SessionStoreOpeners final : public NewPaneOpeners {
public:
    explicit SessionStoreOpeners(SessionStore& store, Preferences* preferences = nullptr);

    void focusPane(const QUuid& pane) override;
    QUuid openTerminal(CodingAgent agent, const Workspace& workspace) override;
    void insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session) override;
    void addTab(const QString& workspaceID, const QUuid& session) override;
    void openWebSurface(const QUuid& session, const Workspace& workspace) override;
    void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) override;

    void openFiles(SplitAxis axis, const Workspace& workspace) override;
    void openCanvas(SplitAxis axis, const Workspace& workspace) override;
    void openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address) override;
    void openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider) override;
    void openSimulator(SplitAxis axis, const Workspace& workspace) override;
    // The provider stored under "qvone.threadProvider"; Claude Code when none is stored, the
    // text names no agent, or that agent has no chat engine.
    CodingAgent preferredThreadProvider() const override;

private:
    QPointer<SessionStore> m_store;
    Preferences* m_preferences;
};

} // namespace qv
