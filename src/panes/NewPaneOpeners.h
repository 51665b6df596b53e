#pragma once

#include "PaneKind.h"
#include "app/workspaces/CodingAgent.h"
#include "app/workspaces/Workspace.h"
#include "ui/kit/SplitAxis.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qv {

// What the new-pane menu asks of the store of live pane sessions: the terminal opener and
// the tab ledger edits it places the terminal with, and the openers of the other pane kinds,
// which place their pane and record their own pane-opened event. The store implements it;
// tests record the calls.
class NewPaneOpeners {
public:
    virtual ~NewPaneOpeners() = default;

    // Makes the pane the focused pane of its tab and that tab its workspace's active tab.
    virtual void focusPane(const QUuid& pane) = 0;
    // Creates a terminal session for the agent in the workspace without placing it; its id.
    virtual QUuid openTerminal(CodingAgent agent, const Workspace& workspace) = 0;
    // Beside the focused pane of the workspace's active tab, focused; a new tab when the
    // workspace has none or the tree refuses.
    virtual void insertSession(const QString& workspaceID, SplitAxis axis, const QUuid& session) = 0;
    // A new tab holding only the session, made the workspace's active tab.
    virtual void addTab(const QString& workspaceID, const QUuid& session) = 0;
    // A browser pane beside a tool that serves a local page; nothing for the others.
    virtual void openWebSurface(const QUuid& session, const Workspace& workspace) = 0;
    virtual void trackPaneOpened(PaneKind kind, std::optional<CodingAgent> agent) = 0;

    virtual void openFiles(SplitAxis axis, const Workspace& workspace) = 0;
    virtual void openCanvas(SplitAxis axis, const Workspace& workspace) = 0;
    virtual void openBrowser(SplitAxis axis, const Workspace& workspace, const std::optional<QUrl>& address) = 0;
    virtual void openThread(SplitAxis axis, const Workspace& workspace, CodingAgent provider) = 0;
    virtual void openSimulator(SplitAxis axis, const Workspace& workspace) = 0;
    // The provider a new thread pane starts with.
    virtual CodingAgent preferredThreadProvider() const = 0;
};

} // namespace qv
